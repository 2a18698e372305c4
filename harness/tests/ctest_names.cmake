# Fails when a CTest name of the build in BUILD_DIR is not fit to be kept:
# one that carries a test parameter's printed value ("# GetParam() = ...",
# or in its place "40-byte object <4B-74 FE-...>": for a value without a
# printer, its memory, pointers included, which differs from build to
# build), or one longer than MAX_LENGTH characters, to whose width ctest
# pads every line it prints. The longest names a parameterized suite with
# named rows gives stay below 128.
if(NOT DEFINED MAX_LENGTH)
  set(MAX_LENGTH 128)
endif()
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
set(unfit "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  string(LENGTH "${name}" length)
  if(name MATCHES "GetParam|TypeParam|-byte object <")
    string(APPEND unfit "  parameter value in the name: ${name}\n")
  elseif(length GREATER MAX_LENGTH)
    string(APPEND unfit "  ${length} characters: ${name}\n")
  endif()
endforeach()
# A listing that this script cannot read proves nothing.
if(count EQUAL 0)
  message(FATAL_ERROR "no test names found in:\n${listing}")
endif()
if(unfit)
  message(FATAL_ERROR "CTest names not fit to be kept (of ${count}):\n${unfit}")
endif()
message(STATUS "${count} CTest names, none over ${MAX_LENGTH} characters")
