# Run by CTest for each case that harness_discover_cases registers: runs
# `EXECUTABLE --exact CASE` and passes only when the process exits with 0
# and its report ends with the summary of a passing run. The status alone
# is not enough: a process that a case ends with _exit(0) or an exec before
# the report is complete also exits with 0.
execute_process(
  COMMAND ${EXECUTABLE} --exact ${CASE}
  OUTPUT_VARIABLE report
  ECHO_OUTPUT_VARIABLE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CASE}: the process ended with ${status}")
endif()
if(NOT report MATCHES "\ntest result: ok\\. [0-9]+ passed; 0 failed;[^\n]*\n\n$")
  message(FATAL_ERROR
    "${CASE}: the process exited with 0 but its report has no summary of a "
    "passing run")
endif()
