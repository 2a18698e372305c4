// File: harness/src/run/fatal_end.hpp
//
// A case that ends the whole process (std::exit, std::quick_exit,
// std::abort, std::terminate, or a crash by SIGSEGV, SIGBUS, SIGFPE, SIGILL
// or SIGABRT) takes every other case and the report with it. While a run is
// in progress, handlers catch each of these ends, write one line naming the
// case and what ended it to the console's standard error, and end the
// process with status 101, so such a run never passes. The signal handlers
// use only async-signal-safe calls and run on the worker's alternate stack
// when it has one, so a stack overflow is caught too. In a child that a case
// forks, every handler steps aside: the child ends as it chose.
//
//   FatalEndGuard guard(console_err_fd);  // for the whole run
//   CaseMark mark(descriptor.name);       // on the case's thread

#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <exception>
#include <string_view>

namespace harness::detail {

class [[nodiscard]] FatalEndGuard {
 public:
  //! Writes its lines to `console_err_fd`, which must stay open until the
  //! guard is gone, after calling `before_line` (async-signal-safe, if
  //! any), which puts out what the process still holds of other writers.
  //! `end_note` ends each line ("; the run ends here" when null) and must
  //! live as long as the process.
  explicit FatalEndGuard(int console_err_fd,
                         void (*before_line)() noexcept = nullptr,
                         const char* end_note = nullptr);
  ~FatalEndGuard();
  FatalEndGuard(const FatalEndGuard&) = delete;
  FatalEndGuard& operator=(const FatalEndGuard&) = delete;

  //! SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
  static constexpr std::size_t kSignalCount = 5;

 private:
  std::terminate_handler previous_terminate_;
  std::array<struct sigaction, kSignalCount> previous_actions_;
};

//! False in a child that a case forked from the process running the cases.
bool in_run_process() noexcept;

//! Names the case the calling thread runs, for the lines above.
class [[nodiscard]] CaseMark {
 public:
  explicit CaseMark(std::string_view name) noexcept;
  ~CaseMark();
  CaseMark(const CaseMark&) = delete;
  CaseMark& operator=(const CaseMark&) = delete;
};

}  // namespace harness::detail
