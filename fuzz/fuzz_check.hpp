// File: fuzz/fuzz_check.hpp
//
// The one way a fuzz target reports a broken property: it prints what broke
// and aborts, which libFuzzer records as a crash and saves the input for.
// A plain assert would vanish in a build with NDEBUG.
//
//   FUZZ_CHECK(is_valid_utf8(decoded));

#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void broken(const char* condition, const char* file,
                                int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(...)                 \
  ((__VA_ARGS__) ? static_cast<void>(0) \
                 : ::fuzz::broken(#__VA_ARGS__, __FILE__, __LINE__))
