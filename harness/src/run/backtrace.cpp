/*
 * Keeps raw stack frames behind a process-wide switch that starts off, and turns them into text
 * only on request.
 */
#include "run/backtrace.hpp"

#include <atomic>
#include <boost/stacktrace.hpp>

namespace harness::detail {

struct Backtrace {
  boost::stacktrace::stacktrace frames;
};

namespace {
std::atomic<bool> enabled{false};
}  // namespace

void set_backtraces_enabled(bool on) noexcept {
  // Relaxed order suffices because the flag stands alone: no other data is published through it.
  enabled.store(on, std::memory_order_relaxed);
}

bool backtraces_enabled() noexcept {
  return enabled.load(std::memory_order_relaxed);
}

std::shared_ptr<const Backtrace> capture_backtrace() {
  if (!backtraces_enabled()) return nullptr;
  return std::make_shared<const Backtrace>(Backtrace{{}});
}

std::string render_backtrace(const Backtrace& backtrace) {
  return boost::stacktrace::to_string(backtrace.frames);
}

}  // namespace harness::detail
