// File: testkit/failure_of.hpp
//
// The case failure a fixture or check must raise, caught so that a test can
// hold its message and position against what it expects.
//
//   const harness::CaseFailure failure = testkit::failure_of([&] { f(); });

#pragma once

#include <source_location>
#include <utility>

#include "harness/case.hpp"

namespace testkit {

//! The case failure that `action` raises; fails the test when it raises
//! none.
template <typename Action>
harness::CaseFailure failure_of(
    Action&& action,
    std::source_location where = std::source_location::current()) {
  {
    // The failure is this test's to inspect, not the running case's.
    const harness::FailureExpected expected;
    try {
      std::forward<Action>(action)();
    } catch (const harness::CaseFailure& failure) {
      return failure;
    }
  }
  harness::fail("expected a case failure, none was raised", where);
}

}  // namespace testkit
