// File: harness/src/posix/failure_status.hpp
//
// The exit status of every run that did not pass, whatever the reason: a
// failed case, a bad command line, a process that ended early, a forked
// child of a failed case. One number, so that engines and scripts can tell
// a failing run from a program that crashed on its own.
//
//   return passed ? 0 : kFailureStatus;

#pragma once

namespace harness::detail {

inline constexpr int kFailureStatus = 101;

}  // namespace harness::detail
