# One warning list for every target of the project, errors included, and
# source paths relative to the project root in everything a program prints
# (failure reports read tests/version_changelog.cpp:LINE:COL). The list is
# read from bazel/warnings.bzl, the one place it is written, so the CMake
# and the Bazel builds cannot drift apart: every quoted "-W..." entry there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../bazel/warnings.bzl _vor_warning_lines
  REGEX "^ *\"-W[^\"]*\",?$")
set(VOR_WARNINGS)
foreach(_line IN LISTS _vor_warning_lines)
  string(REGEX REPLACE "^ *\"(-W[^\"]*)\",?$" "\\1" _flag "${_line}")
  list(APPEND VOR_WARNINGS ${_flag})
endforeach()
if(NOT "-Werror" IN_LIST VOR_WARNINGS OR NOT "-Wall" IN_LIST VOR_WARNINGS)
  message(FATAL_ERROR "bazel/warnings.bzl: no -Wall and -Werror found in "
    "VOR_COPTS (read: ${VOR_WARNINGS})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../bazel/warnings.bzl)

function(vor_target_settings target)
  target_compile_options(${target} PRIVATE ${VOR_WARNINGS}
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
endfunction()
