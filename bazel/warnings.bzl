"""The project's one warning list, errors included. Bazel takes VOR_COPTS;
cmake/warnings.cmake reads every quoted "-W..." line of this file, so keep
one flag per line."""

VOR_COPTS = [
    "-std=c++20",
    "-Wall",
    "-Wextra",
    "-Wpedantic",
    "-Werror",
    "-Wshadow",
    "-Wconversion",
    "-Wsign-conversion",
    "-Wnon-virtual-dtor",
    "-Wold-style-cast",
    "-Wcast-align",
    "-Woverloaded-virtual",
    "-Wnull-dereference",
    "-Wimplicit-fallthrough",
    "-Wformat=2",
]
