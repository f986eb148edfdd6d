# Checks the includes of every source under ROOT (-DROOT=..., -DFOLDERS=a:b:c,
# the windowless folders from the bottom up). Outside folders named ui, at any
# depth, a file may include
#  - no GL, GLFW, glad or ImGui header and no header of a ui/ folder, and
#  - of the listed folders only its own and those before it in the list.
# Files inside a ui/ folder may include anything, and so may the program's
# main (app/main/), which links the windowed library.
string(REPLACE ":" ";" folders "${FOLDERS}")
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(bad "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel ${ROOT} ${f})
  if(rel MATCHES "(^|/)ui/" OR rel MATCHES "^app/main/")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](GL/|GLFW/|glad/|KHR/|imgui|backends/imgui|[^>\"]*/ui/)")
  if(hits)
    list(APPEND bad "${rel}: windowless, includes a windowed header: ${hits}")
  endif()
  string(REGEX MATCH "^[^/]+" own "${rel}")
  list(FIND folders "${own}" own_index)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([a-z_]+)/" _ "${line}")
    list(FIND folders "${CMAKE_MATCH_1}" index)
    if(index GREATER -1 AND (own_index EQUAL -1 OR index GREATER own_index))
      list(APPEND bad "${rel}: ${own}/ may not include ${CMAKE_MATCH_1}/, which comes after it: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Includes against the folder order of src/CMakeLists.txt:\n${bad}")
endif()
