# Fails when ldd shows libGL, libGLX or libglfw among the libraries of any
# of the given binaries (-DBINARIES=a:b:c).
string(REPLACE ":" ";" binaries "${BINARIES}")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ldd ${binary} OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd failed on ${binary}")
  endif()
  if(libs MATCHES "(libGL\\.|libGLX|libglfw)")
    message(FATAL_ERROR "${binary} links a display library: ${CMAKE_MATCH_1}")
  endif()
  message(STATUS "${binary}: no display library")
endforeach()
