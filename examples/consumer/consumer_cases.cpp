// Cases of a project that uses the installed harness: two check what the
// registration sets up (working folder, environment), one passes plainly
// and one fails on purpose, so that a check of the CTest run sees a failure
// reported as one.

#include <array>
#include <cstdlib>
#include <fstream>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <source_location>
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

consteval harness::CaseDescriptor consumer_case(
    std::string_view name, harness::CaseProcedure procedure,
    std::source_location where = std::source_location::current()) {
  harness::CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {where.file_name(), where.line(), 5, where.line(),
                       static_cast<unsigned>(5 + name.size())};
  descriptor.procedure = procedure;
  return descriptor;
}

constexpr std::array kCases{
    consumer_case("adds_small_numbers", harness::adapt<adds_small_numbers>),
    consumer_case("fails_on_purpose", harness::adapt<fails_on_purpose>),
    consumer_case("reads_answer_from_working_folder",
                  harness::adapt<reads_answer_from_working_folder>),
    consumer_case("sees_registered_environment",
                  harness::adapt<sees_registered_environment>),
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
