# Unity batches of eight hide clashes of file-local names between sources
# that fall in different batches: a new file can shift the batches and
# break a build in files nobody touched. This check compiles all sources of
# a unity target as ONE unit with -fsyntax-only, so any such clash fails the
# build at once (cmake/CheckUnity.cmake does the work).
#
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
  list(TRANSFORM srcs REPLACE "^([^/])" "${src_dir}/\\1")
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
