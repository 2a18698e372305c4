// File: harness/src/run/backtrace.hpp
//
// The stack of a failing case thread, taken when the failure is raised and
// symbolised only when the report is written. Taking it costs nothing unless
// the run asked for backtraces (VOR_BACKTRACE).
//
//   if (auto trace = detail::capture_backtrace())
//     text += detail::render_backtrace(*trace);

#pragma once

#include <memory>
#include <string>

namespace harness::detail {

struct Backtrace;

//! Set once by the run, before any case starts.
void set_backtraces_enabled(bool enabled) noexcept;
bool backtraces_enabled() noexcept;

//! The calling thread's stack, or null when backtraces are off.
std::shared_ptr<const Backtrace> capture_backtrace();

//! One numbered line per frame, with function, file and line where known.
std::string render_backtrace(const Backtrace& backtrace);

}  // namespace harness::detail
