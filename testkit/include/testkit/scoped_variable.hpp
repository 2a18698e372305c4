// File: testkit/scoped_variable.hpp
//
// One environment variable changed for one test and put back after it. The
// process environment is shared by every thread: hold the program's own lock
// around the change, as the suite holds `env_lock`.
//
//   const testkit::ScopedVariable runner("VOR_TARGET_RUNNER", std::nullopt);

#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include "harness/case.hpp"

namespace testkit {

//! The variable's value, or nothing when it is not set.
inline std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

//! Sets `name` to `value` (or removes it) until released, then puts back
//! what was there before.
class [[nodiscard]] ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value,
                 std::source_location where = std::source_location::current())
      : name_(std::move(name)), saved_(variable(name_.c_str())) {
    if (!apply(value)) harness::fail("cannot change " + name_, where);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { apply(saved_); }

 private:
  bool apply(const std::optional<std::string>& value) const noexcept {
    return value ? ::setenv(name_.c_str(), value->c_str(), 1) == 0
                 : ::unsetenv(name_.c_str()) == 0;
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testkit
