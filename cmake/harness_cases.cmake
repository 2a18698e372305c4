# Per-case CTest registration for executables built on the harness, the
# way gtest_discover_tests works for GoogleTest. This tree includes it from
# cmake/, and the vor_harness package installs the same file, so
#
#   find_package(vor_harness REQUIRED)
#
# makes the function below available to any project.
#
# harness_discover_cases(<target>
#                        [PREFIX <text>]
#                        [WORKING_DIRECTORY <dir>]
#                        [ENVIRONMENT <VAR=value>...]
#                        [PROPERTIES <name> <value>...])
#
# Registers every case of the harness executable <target> as its own CTest
# test, named <PREFIX><case>; PREFIX defaults to "<target>.". The cases are
# found after each build by running `<exe> --list` (in WORKING_DIRECTORY),
# so adding a case needs no new CMake line; until the first build there is
# one placeholder test, <PREFIX>NOT_BUILT, that fails. Each test runs
# `<exe> --exact <case>`, so `ctest -R` and `ctest -j` see the cases by name,
# through harness_run_case.cmake, which passes it only when the process
# exits with 0 and its report ends with the summary of a passing run.
#
#   WORKING_DIRECTORY  where each case runs; default: the calling project's
#                      source folder (PROJECT_SOURCE_DIR).
#   ENVIRONMENT        variables set for each case; values may hold generator
#                      expressions such as $<TARGET_FILE:yeb>.
#   PROPERTIES         further test properties (LABELS, TIMEOUT, ...) set on
#                      each case's test.
include_guard(GLOBAL)

function(harness_discover_cases target)
  cmake_parse_arguments(arg "" "PREFIX;WORKING_DIRECTORY"
    "ENVIRONMENT;PROPERTIES" ${ARGN})
  if(NOT DEFINED arg_PREFIX)
    set(arg_PREFIX "${target}.")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()

  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_case_list.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "LIST_FILE=${list_file}"
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/harness_list_cases.cmake
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    VERBATIM)

  string(REPLACE ";" "\\;" environment "${arg_ENVIRONMENT}")
  set(properties)
  foreach(item IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(harness_cases)
include([==[${list_file}]==] OPTIONAL RESULT_VARIABLE found)
if(NOT found)
  add_test([==[${arg_PREFIX}NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
foreach(case IN LISTS harness_cases)
  add_test(\"${arg_PREFIX}\${case}\" [==[${CMAKE_COMMAND}]==]
    [==[-DEXECUTABLE=$<TARGET_FILE:${target}>]==] \"-DCASE=\${case}\"
    -P [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/harness_run_case.cmake]==])
  set_tests_properties(\"${arg_PREFIX}\${case}\" PROPERTIES
    WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]
    ENVIRONMENT [==[${environment}]==]${properties})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
