"""The warning list of cmake/warnings.cmake, errors included, for Bazel."""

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
