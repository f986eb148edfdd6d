# Unity builds. By default every target compiles as ONE unit: the heavy
# headers (json, glm, GoogleTest) are parsed once per target, and a clash
# of file-local names between two sources fails the build itself.
# TARVANE_UNITY_BATCH=<n> compiles batches of n sources instead (a shorter
# rebuild after a change to one file); then batches hide clashes between
# sources that fall in different batches, so that a new file could shift
# the batches and break a build in files nobody touched, and a separate
# check compiles all sources of each target as one unit with -fsyntax-only
# (cmake/CheckUnity.cmake does the work).
set(TARVANE_UNITY_BATCH 0 CACHE STRING
    "Sources per unity batch; 0 compiles each target as one unit")

#   tarvane_unity(<target> [UNITS <n>])
#
# Makes <target> a unity target of TARVANE_UNITY_BATCH sources a batch.
# Sources with a UNITY_GROUP property keep their groups when batches are on.
# UNITS splits a target that would be one unit into n units of about equal
# size: the largest test programs would otherwise compile last, alone, on a
# machine with idle cores. File-local names only clash within a unit.
function(tarvane_unity target)
  cmake_parse_arguments(ARG "" "UNITS" "" ${ARGN})
  set(batch ${TARVANE_UNITY_BATCH})
  if(batch EQUAL 0 AND ARG_UNITS GREATER 1)
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH srcs count)
    math(EXPR batch "(${count} + ${ARG_UNITS} - 1) / ${ARG_UNITS}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch}
                        UNITY_BUILD_UNIQUE_ID TARVANE_UNITY_ID)
  if(TARVANE_UNITY_BATCH GREATER 0)
    tarvane_unity_check(${target})
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE BATCH)
  endif()
endfunction()

#   tarvane_unity_check(<target>)
#
# Adds the target unity_check_<target> to ALL. It re-runs when a source of
# the target or a header they include changes. The sources and the direct
# dependencies are read at the end of the calling directory, once the
# target is complete.

function(tarvane_unity_check target)
  # The same sources are checked in the normal build; the sanitizer build
  # would only repeat it.
  if(TARVANE_SANITIZE OR TARVANE_TSAN)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tarvane_unity_check_now [[${target}]])")
endfunction()

function(tarvane_unity_check_now target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity_check)
  set(stamp ${dir}/${target}.stamp)
  set(list_file ${dir}/${target}.sources)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  # Relative sources live under the target's directory. (A REPLACE anchored
  # at ^ would match again after each replacement and mangle ui/x.cpp.)
  set(paths)
  foreach(src IN LISTS srcs)
    if(IS_ABSOLUTE "${src}")
      list(APPEND paths "${src}")
    else()
      list(APPEND paths "${src_dir}/${src}")
    endif()
  endforeach()
  set(srcs ${paths})
  string(JOIN "\n" content ${srcs})
  file(GENERATE OUTPUT ${list_file} CONTENT "${content}\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DSOURCES=${list_file}
            -DCOMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json -DROOT=${PROJECT_SOURCE_DIR}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckUnity.cmake
    DEPENDS ${srcs} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/CheckUnity.cmake
    DEPFILE ${stamp}.d
    COMMENT "Checking that the sources of ${target} compile as one unit"
    VERBATIM)
  add_custom_target(unity_check_${target} ALL DEPENDS ${stamp})
  # Generated headers (the GL loader) come from the target's dependencies.
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    if(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(type ${dep} TYPE)
      if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(unity_check_${target} ${dep})
      endif()
    endif()
  endforeach()
endfunction()
