# Run at build time by harness_discover_cases: asks a harness executable for
# its cases and writes their names as a CMake list into LIST_FILE.
execute_process(
  COMMAND ${EXECUTABLE} --list
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --list failed (${status}): ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+): test$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(WRITE ${LIST_FILE} "set(harness_cases [==[${names}]==])\n")
