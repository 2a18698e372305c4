# One warning list for every target of the project, errors included, and
# source paths relative to the project root in everything a program prints
# (failure reports read tests/version_changelog.cpp:LINE:COL).
function(vor_target_settings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough -Wformat=2
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
endfunction()
