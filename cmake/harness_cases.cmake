# harness_discover_cases(<target> [PREFIX <text>] [WORKING_DIRECTORY <dir>]
#                        [ENVIRONMENT <VAR=value>...])
#
# Registers every case of a harness executable as its own CTest test, named
# <PREFIX><case> (PREFIX defaults to "<target>."). The cases are found after
# each build by running `<exe> --list`, and each test runs `<exe> --exact
# <case>`, so `ctest -R` and `ctest -j` see the cases by name. ENVIRONMENT may
# hold generator expressions such as $<TARGET_FILE:yeb>.
set(_harness_cases_dir ${CMAKE_CURRENT_LIST_DIR})

function(harness_discover_cases target)
  cmake_parse_arguments(arg "" "PREFIX;WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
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
      -P ${_harness_cases_dir}/harness_list_cases.cmake
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    VERBATIM)

  string(REPLACE ";" "\\;" environment "${arg_ENVIRONMENT}")
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(harness_cases)
include([==[${list_file}]==] OPTIONAL RESULT_VARIABLE found)
if(NOT found)
  add_test([==[${arg_PREFIX}NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
foreach(case IN LISTS harness_cases)
  add_test(\"${arg_PREFIX}\${case}\" [==[$<TARGET_FILE:${target}>]==] --exact \${case})
  set_tests_properties(\"${arg_PREFIX}\${case}\" PROPERTIES
    WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]
    ENVIRONMENT [==[${environment}]==])
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
