// The data home lock: one holder at a time, released with its holder, and a
// bounded wait that ends in an error rather than a hang.

#include "yeb/home_lock.hpp"

#include <chrono>
#include <string>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {

using namespace std::chrono_literals;

void home_lock_admits_one_holder_at_a_time() {
  const ScratchFolder home;
  {
    auto first = lock_data_home(home.path(), 0ms);
    harness::check(first.ok(), "the free lock must be granted");
    const auto second = lock_data_home(home.path(), 50ms);
    harness::check(!second.ok(), "a held lock must not be granted twice");
    harness::check(
        second.error().find("gave up") != std::string::npos,
        "the refusal must say that the wait ran out: " + second.error());
  }
  const auto after = lock_data_home(home.path(), 0ms);
  harness::check(after.ok(), "a released lock must be granted again");

  const auto missing = lock_data_home(home.path() / "missing", 0ms);
  harness::check(
      !missing.ok() && missing.error().find("cannot open") != std::string::npos,
      "a missing data home must be an error");
}

namespace {

constexpr std::array kCases{
    harness::make_case<&home_lock_admits_one_holder_at_a_time>(
        "home_lock_admits_one_holder_at_a_time"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> home_lock_cases() { return kCases; }

}  // namespace yeb::test
