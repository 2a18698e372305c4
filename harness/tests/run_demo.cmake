# Runs a harness executable for one command-line check and prints its exit
# status, standard output and standard error in one text, so that a CTest
# PASS_REGULAR_EXPRESSION can hold all three. The check's variables replace
# every VOR_ variable of the calling environment, and a test engine's
# sharding variables do not reach the demo.
#
#   cmake -D EXE=<program> -D "ARGS=a|b" -D "ENV=VOR_X=1" -P run_demo.cmake
foreach(name IN ITEMS VOR_UNSTABLE VOR_TEST_THREADS VOR_TEST_NOCAPTURE
        TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE XML_OUTPUT_FILE
        TESTBRIDGE_TEST_ONLY TEST_PREMATURE_EXIT_FILE
        VOR_TEST_SHUFFLE VOR_TEST_SHUFFLE_SEED VOR_BACKTRACE VOR_TEST_TIME_UNIT
        VOR_TEST_TIME_INTEGRATION VOR_TEST_TIME_DOCTEST)
  unset(ENV{${name}})
endforeach()
string(REPLACE "|" ";" env_list "${ENV}")
foreach(assignment IN LISTS env_list)
  if(assignment MATCHES "^([^=]+)=(.*)$")
    set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
  endif()
endforeach()
string(REPLACE "|" ";" arg_list "${ARGS}")
execute_process(
  COMMAND ${EXE} ${arg_list}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("status=${status}\nstdout=${out}\nstderr=${err}")
