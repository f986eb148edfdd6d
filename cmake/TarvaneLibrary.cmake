# One static library per subsystem folder under src/.
#
#   tarvane_library(<name> [WINDOWLESS] [UNITY] [DEPS <targets>...])
#
# Sources are the folder's own *.cpp files; a ui/ sub-folder belongs to the
# windowed library (cmake/TarvaneWindowed.cmake). A WINDOWLESS library may not link
# GL, GLFW or ImGui, directly or through its dependencies, and its sources
# may not include their headers: both are checked here and at build time.

set(TARVANE_WINDOWED_TARGETS tarvane_ui tarvane_gl tarvane_imgui glfw OpenGL::GL OpenGL::OpenGL imgui
    PkgConfig::IMGUI PkgConfig::GLFW3
    CACHE INTERNAL "Targets a windowless library must never reach")
set_property(GLOBAL PROPERTY TARVANE_WINDOWLESS_LIBS "")

function(tarvane_library name)
  cmake_parse_arguments(ARG "WINDOWLESS;UNITY" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(tarvane_${name} STATIC ${srcs})
  target_include_directories(tarvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvane_${name} PUBLIC ${ARG_DEPS})
  if(ARG_UNITY)
    # Most sources parse the same heavy headers (json, glm): compiled
    # together, each is parsed once (cmake/TarvaneUnityCheck.cmake).
    tarvane_unity(tarvane_${name})
  endif()
  if(ARG_WINDOWLESS)
    set_target_properties(tarvane_${name} PROPERTIES TARVANE_WINDOWLESS ON)
    set_property(GLOBAL APPEND PROPERTY TARVANE_WINDOWLESS_LIBS ${name})
  endif()
endfunction()

# Walks a target's link dependencies; fails when a windowless library reaches
# a windowed one.
function(tarvane_check_links root target)
  get_target_property(deps ${target} LINK_LIBRARIES)
  if(NOT deps)
    return()
  endif()
  foreach(dep IN LISTS deps)
    if(dep IN_LIST TARVANE_WINDOWED_TARGETS)
      message(FATAL_ERROR "tarvane_${root} is windowless and may not link ${dep} (through ${target})")
    endif()
    if(dep MATCHES "^tarvane_" AND TARGET ${dep})
      get_target_property(dep_windowless ${dep} TARVANE_WINDOWLESS)
      if(NOT dep_windowless)
        message(FATAL_ERROR "tarvane_${root} is windowless and may not link the windowed ${dep}")
      endif()
      tarvane_check_links(${root} ${dep})
    endif()
  endforeach()
endfunction()

# Fails configuration when a windowless library links a windowed one, and the
# build when a file under src/ outside a ui/ folder, at any depth, includes a
# GL, GLFW, ImGui or ui/ header, or a header of a folder that comes after its
# own in the ordered list of folders.
function(tarvane_check_windowless folders)
  get_property(libs GLOBAL PROPERTY TARVANE_WINDOWLESS_LIBS)
  foreach(lib IN LISTS libs)
    tarvane_check_links(${lib} tarvane_${lib})
  endforeach()
  string(JOIN ":" folders ${folders})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
  set(stamp ${PROJECT_BINARY_DIR}/check_includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DROOT=${PROJECT_SOURCE_DIR}/src" "-DFOLDERS=${folders}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes against the folder order and the windowless rule"
    VERBATIM)
  add_custom_target(check_includes ALL DEPENDS ${stamp})
endfunction()
