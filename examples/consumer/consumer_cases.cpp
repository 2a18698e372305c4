// Cases of a project that uses the installed harness: two check what the
// registration sets up (working folder, environment), one passes plainly
// and one fails on purpose, so that a check of the CTest run sees a failure
// reported as one.

#include <array>
#include <cstdlib>
#include <fstream>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <string>
#include <string_view>

namespace {

void adds_small_numbers() { harness::check_eq(2 + 2, 4, "arithmetic"); }

void fails_on_purpose() {
  harness::out() << "this case fails so the run can show a failure\n";
  harness::check_eq(2 + 2, 5, "a failure that CTest must report");
}

void reads_answer_from_working_folder() {
  std::ifstream in("answer.txt");
  std::string answer;
  std::getline(in, answer);
  harness::check_eq(answer, "42", "answer.txt in the registered folder");
}

void sees_registered_environment() {
  const char* greeting = std::getenv("CONSUMER_GREETING");
  harness::check(greeting != nullptr, "CONSUMER_GREETING must be set");
  harness::check_eq(std::string_view(greeting), "hello from CTest",
                    "the registered environment");
}

constexpr std::array kCases{
    harness::make_case<&adds_small_numbers>("adds_small_numbers"),
    harness::make_case<&fails_on_purpose>("fails_on_purpose"),
    harness::make_case<&reads_answer_from_working_folder>(
        "reads_answer_from_working_folder"),
    harness::make_case<&sees_registered_environment>(
        "sees_registered_environment"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
