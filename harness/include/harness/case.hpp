// File: harness/case.hpp
//
// The case descriptor, the one failure type of a case, and the checks that
// raise it. A case is a plain procedure: it passes by returning and fails by
// throwing `CaseFailure` from one of the checks below, which unwinds every
// resource the case holds. Nothing inside a case catches a failure; the
// harness catches it at the case thread's boundary, and a check records its
// failure on the case before throwing, so a case that catches it anyway
// still fails. `make_case` is the one
// way to declare a case, `sorted_by_name` the one check of a table's order.
//
//   constexpr std::array kCases{harness::make_case<&trims>("text_trims")};
//   static_assert(harness::sorted_by_name(kCases));
//   harness::check_eq(count, 0, "must not enqueue a row");

#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/case_kind.hpp"
#include "harness/text.hpp"

namespace harness {

//! What a case expects of its own outcome.
struct ExpectedFailure {
  enum class Mode { none, any, containing };
  Mode mode = Mode::none;
  //! With Mode::containing: the text the failure message must contain.
  std::string_view text{};
};

//! Where a case is declared: its name's span in its source file.
struct SourceSpan {
  std::string_view file;
  unsigned start_line = 0;
  unsigned start_column = 0;
  unsigned end_line = 0;
  unsigned end_column = 0;
};

//! The result of a case's procedure: empty on success, else the failure text.
using CaseResult = std::optional<std::string>;
using CaseProcedure = CaseResult (*)();

//! One case, fixed when the executable is built.
struct CaseDescriptor {
  std::string_view name;
  bool ignored = false;
  std::optional<std::string_view> ignore_message{};
  SourceSpan source{};
  ExpectedFailure expected_failure{};
  bool compile_only = false;
  bool no_run = false;
  CaseKind kind = CaseKind::unit;
  CaseProcedure procedure = nullptr;

  //! The same case, not run unless asked for, with an optional reason.
  consteval CaseDescriptor ignore(
      std::optional<std::string_view> message = std::nullopt) const {
    CaseDescriptor changed = *this;
    changed.ignored = true;
    changed.ignore_message = message;
    return changed;
  }
  //! The same case, passing only when it fails.
  consteval CaseDescriptor expect_failure() const {
    CaseDescriptor changed = *this;
    changed.expected_failure = {ExpectedFailure::Mode::any, {}};
    return changed;
  }
  //! The same case, passing only when its failure message contains `text`.
  consteval CaseDescriptor expect_failure_containing(
      std::string_view text) const {
    CaseDescriptor changed = *this;
    changed.expected_failure = {ExpectedFailure::Mode::containing, text};
    return changed;
  }
  consteval CaseDescriptor of_kind(CaseKind other) const {
    CaseDescriptor changed = *this;
    changed.kind = other;
    return changed;
  }
  //! The same case, its name placed at `line` and `column` of the same file:
  //! for a layout that names the case away from its table row.
  consteval CaseDescriptor named_at(unsigned line, unsigned column) const {
    CaseDescriptor changed = *this;
    changed.source.start_line = line;
    changed.source.start_column = column;
    changed.source.end_line = line;
    changed.source.end_column = column + static_cast<unsigned>(name.size());
    return changed;
  }
};

//! Whether `cases` is in strictly ascending byte order of the names, the
//! order the harness lists and runs them in (no name twice).
consteval bool sorted_by_name(std::span<const CaseDescriptor> cases) {
  return std::ranges::adjacent_find(cases, std::ranges::greater_equal{},
                                    &CaseDescriptor::name) == cases.end();
}

namespace detail {
struct Backtrace;
}  // namespace detail

//! The failure of a check: its message and the position of the check. When
//! the run asks for backtraces, it also holds the stack of the thread that
//! raised it, taken when it was made.
class CaseFailure : public std::runtime_error {
 public:
  CaseFailure(std::string message, std::source_location where);
  const std::source_location& where() const noexcept { return where_; }
  //! The stack at the point of failure; null when backtraces are off.
  const std::shared_ptr<const detail::Backtrace>& backtrace() const noexcept {
    return backtrace_;
  }

 private:
  std::source_location where_;
  std::shared_ptr<const detail::Backtrace> backtrace_;
};

//! While alive, failures raised on the calling thread are the caller's to
//! catch and inspect (testkit::failure_of does): they are not recorded on
//! the running case. Any other failure is recorded on its case before it
//! unwinds, so a case that catches it still fails.
class [[nodiscard]] FailureExpected {
 public:
  FailureExpected() noexcept;
  ~FailureExpected();
  FailureExpected(const FailureExpected&) = delete;
  FailureExpected& operator=(const FailureExpected&) = delete;
};

//! While alive, threads the calling thread starts belong to the process,
//! not to the running case: they are not threads the case left behind, and
//! what they raise is the run's. For a thread that serves every case,
//! started from within one (testkit's interrupt cleanup).
class [[nodiscard]] ThreadsOfTheProcess {
 public:
  ThreadsOfTheProcess() noexcept;
  ~ThreadsOfTheProcess();
  ThreadsOfTheProcess(const ThreadsOfTheProcess&) = delete;
  ThreadsOfTheProcess& operator=(const ThreadsOfTheProcess&) = delete;

 private:
  std::uint64_t bound_case_;
  std::uint64_t started_by_case_;
};

//! Ends the running case with `message`, reported at `where`; the case
//! fails even when it catches the failure.
[[noreturn]] void fail(
    std::string message,
    std::source_location where = std::source_location::current());

//! Fails with `message` unless `condition` holds.
inline void check(
    bool condition, std::string_view message,
    std::source_location where = std::source_location::current()) {
  if (!condition) fail(std::string(message), where);
}

namespace detail {

template <typename T>
std::string diagnostic(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return quoted(std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else {
    static_assert(std::is_integral_v<T>, "check_eq shows texts and integers");
    return std::to_string(value);
  }
}

[[noreturn]] void fail_equality(std::string_view message, std::string left,
                                std::string right, std::source_location where);

}  // namespace detail

//! Fails with "assertion `left == right` failed: <message>" and both values
//! in quoted form unless `left == right`.
template <typename L, typename R>
void check_eq(const L& left, const R& right, std::string_view message,
              std::source_location where = std::source_location::current()) {
  if (!(left == right)) {
    detail::fail_equality(message, detail::diagnostic(left),
                          detail::diagnostic(right), where);
  }
}

//! The value of `value`, or the generic failure for a missing value naming
//! `what`.
template <typename T>
T require(std::optional<T> value, std::string_view what,
          std::source_location where = std::source_location::current()) {
  if (!value) fail("expected a value, found none: " + std::string(what), where);
  return *std::move(value);
}

//! The generic failure for a step that did not succeed: "<step>: <error>".
[[noreturn]] void fail_step(
    std::string_view step, std::string_view error,
    std::source_location where = std::source_location::current());

//! Runs the harness over `cases` with the process's command line; returns the
//! exit status (0 when every case that ran passed, 101 otherwise). In a
//! supervised run the cases run in a fork of this process, which ends with
//! std::exit of that status within this call: code after it in main runs
//! in the process started alone (static destructors run in both).
int test_main_static(int argc, const char* const* argv,
                     std::span<const CaseDescriptor> cases);

//! Runs the harness over several tables, one after the other, as if they
//! were one: each test file owns its table and a main joins them.
inline int test_main_static(
    int argc, const char* const* argv,
    std::initializer_list<std::span<const CaseDescriptor>> tables) {
  std::vector<CaseDescriptor> cases;
  for (const std::span<const CaseDescriptor> table : tables) {
    cases.insert(cases.end(), table.begin(), table.end());
  }
  return test_main_static(argc, argv, cases);
}

//! The adapter that turns a case body into a descriptor's procedure. A body
//! returning void passes by returning; one returning an integer termination
//! value fails when the value is not 0.
template <auto Body>
CaseResult adapt() {
  using Returned = decltype(Body());
  if constexpr (std::is_void_v<Returned>) {
    Body();
    return std::nullopt;
  } else {
    const auto code = Body();
    if (code == 0) return std::nullopt;
    return "the test returned a termination value with a non-zero status "
           "code (" +
           std::to_string(code) + ") which indicates a failure";
  }
}

//! The one way to declare a case: `Body` adapted as its procedure, a unit
//! case that runs, its name placed where this call is written.
template <auto Body>
consteval CaseDescriptor make_case(
    std::string_view name,
    std::source_location where = std::source_location::current()) {
  CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {where.file_name(), where.line(), where.column(),
                       where.line(),
                       where.column() + static_cast<unsigned>(name.size())};
  descriptor.procedure = &adapt<Body>;
  return descriptor;
}

}  // namespace harness

//! Fails with "assertion failed: <condition as written>" unless it holds.
#define HARNESS_ASSERT(...)                        \
  ::harness::check(static_cast<bool>(__VA_ARGS__), \
                   "assertion failed: " #__VA_ARGS__)
