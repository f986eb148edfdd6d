# Compiles every source of one unity target as a single unit with
# -fsyntax-only and the target's own flags (from compile_commands.json), and
# fails naming the file-local names that clash.
#
#   cmake -DTARGET=<t> -DSOURCES=<list file> -DCOMMANDS=<compile_commands.json>
#         -DROOT=<source root> -DSTAMP=<stamp> -P CheckUnity.cmake
#
# Writes <stamp>.cxx (the unit) and <stamp>.d (its dependencies for Ninja).

cmake_minimum_required(VERSION 3.25)

# Plain quotes in the messages, for the summary below.
set(ENV{LC_ALL} C)

file(STRINGS ${SOURCES} srcs)
file(STRINGS ${COMMANDS} lines REGEX "\"command\": .*/CMakeFiles/${TARGET}\\.dir/Unity/unity_[A-Za-z0-9_]+_cxx\\.cxx\\.o ")
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "No compile command of ${TARGET}'s unity batches in ${COMMANDS}")
endif()
list(GET lines 0 line)
string(REGEX REPLACE "^[ \t]*\"command\": \"(.*)\",?$" "\\1" command "${line}")
string(REPLACE "\\\\" "@TARVANE_BACKSLASH@" command "${command}")
string(REPLACE "\\\"" "\"" command "${command}")
string(REPLACE "@TARVANE_BACKSLASH@" "\\" command "${command}")
separate_arguments(args UNIX_COMMAND "${command}")

# Drop the output, the input and the precompiled header: the header's text
# is included instead, so the check never reads a .gch being written.
set(flags "")
set(skip "")
foreach(arg IN LISTS args)
  if(skip STREQUAL "drop")
    set(skip "")
    continue()
  elseif(skip STREQUAL "pch")
    set(skip "")
    get_filename_component(pch_name "${arg}" NAME)
    if(pch_name STREQUAL "cmake_pch.hxx")
      file(READ "${arg}" pch_text)
      file(WRITE ${STAMP}.pch.h "${pch_text}")
      list(APPEND flags -include ${STAMP}.pch.h)
    else()
      list(APPEND flags -include "${arg}")
    endif()
    continue()
  endif()
  if(arg STREQUAL "-o" OR arg STREQUAL "-c")
    set(skip "drop")
  elseif(arg STREQUAL "-include")
    set(skip "pch")
  elseif(NOT arg STREQUAL "-Winvalid-pch")
    list(APPEND flags "${arg}")
  endif()
endforeach()

# Each source as CMake's batches include it, with its own unique id.
set(unit "/* Every source of ${TARGET} as one unit, for the unity check */\n")
set(index 0)
foreach(src IN LISTS srcs)
  string(APPEND unit "#undef TARVANE_UNITY_ID\n#define TARVANE_UNITY_ID unity_check_${index}\n#include \"${src}\"\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${STAMP}.cxx "${unit}")

execute_process(
  COMMAND ${flags} -fsyntax-only -w -MD -MF ${STAMP}.d -MT ${STAMP} ${STAMP}.cxx
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  # Paths from the source root, as the rest of the build prints them.
  string(REPLACE "${ROOT}/" "" out "${out}")
  file(WRITE ${STAMP}.log "${out}")
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" out_lines "${out}")
  # A clash repeats at every use: each message once, with its first place.
  set(summary "")
  set(seen "")
  set(shown 0)
  set(more 0)
  set(keep OFF)
  foreach(l IN LISTS out_lines)
    if(l MATCHES "^([^ :]+:[0-9]+):[0-9]+: error: (.*)$")
      set(msg "${CMAKE_MATCH_2}")
      string(MD5 key "${msg}")
      set(keep OFF)
      if(key IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${key})
      if(shown GREATER_EQUAL 12)
        math(EXPR more "${more} + 1")
        continue()
      endif()
      math(EXPR shown "${shown} + 1")
      set(keep ON)
      string(APPEND summary "\n  ${CMAKE_MATCH_1}: ${msg}")
    elseif(keep AND l MATCHES "^([^ :]+:[0-9]+):[0-9]+: note: +(.*(previous|candidate).*|'.*)$")
      string(APPEND summary "\n    ${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(more GREATER 0)
    string(APPEND summary "\n  ... and ${more} more errors (the whole output: ${STAMP}.log)")
  endif()
  if(summary STREQUAL "")
    set(summary "\n${out}")
  endif()
  file(REMOVE ${STAMP})
  message(FATAL_ERROR
    "The sources of ${TARGET} do not compile as one unit: file-local names must be unique "
    "within a target, whichever unity batches its files fall in. Fold the duplicates into "
    "one definition in a shared header, or rename them.${summary}")
endif()
file(TOUCH ${STAMP})
