// File: tests/case_positions_test.cpp
//
// Checks the table of the suite against the case file itself: every
// descriptor's position must point at its case's name there (name at column
// 4, end column right after it), and the descriptor's fixed fields must be
// those of an integration case that runs. The program links the cases the
// suite runs, so the positions checked are the very ones the suite reports.
//
//   case_positions_test tests/version_changelog.cpp

#include <cstddef>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "case_table.hpp"
#include "harness/case.hpp"

namespace {

std::vector<std::string> read_lines(const char* path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// What is wrong with `d`'s position in `lines`, or nothing.
std::string position_problem(const harness::CaseDescriptor& d,
                             const std::vector<std::string>& lines) {
  const harness::SourceSpan& at = d.source;
  if (at.file != "tests/version_changelog.cpp") return "names another file";
  if (at.start_column != 4) return "start column is not 4";
  if (at.end_line != at.start_line) return "end line differs from start line";
  if (at.end_column != at.start_column + d.name.size()) {
    return "end column is not start column + length of the name";
  }
  if (at.start_line == 0 || at.start_line > lines.size()) {
    return "line lies outside the file";
  }
  const std::string& line = lines[at.start_line - 1];
  const std::size_t name_at = at.start_column - 1;
  const std::size_t after = name_at + d.name.size();
  if (line.compare(name_at, d.name.size(), d.name) != 0 ||
      (after < line.size() && is_identifier_char(line[after])) ||
      (name_at > 0 && is_identifier_char(line[name_at - 1]))) {
    return "line " + std::to_string(at.start_line) +
           " does not hold the name at column 4: " + line;
  }
  return {};
}

std::string field_problem(const harness::CaseDescriptor& d) {
  if (d.ignored || d.ignore_message) return "is ignored";
  if (d.expected_failure.mode != harness::ExpectedFailure::Mode::none) {
    return "expects a failure";
  }
  if (d.compile_only || d.no_run) return "does not run";
  if (d.kind != harness::CaseKind::integration) return "is not integration";
  if (d.procedure == nullptr) return "has no procedure";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr
        << "usage: case_positions_test <path of tests/version_changelog.cpp>\n";
    return 2;
  }
  const std::vector<std::string> lines = read_lines(argv[1]);
  if (lines.empty()) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 2;
  }
  int problems = 0;
  for (const harness::CaseDescriptor& d : version_changelog::CaseTable) {
    for (const std::string& problem :
         {position_problem(d, lines), field_problem(d)}) {
      if (problem.empty()) continue;
      std::cout << d.name << ": " << problem << '\n';
      ++problems;
    }
  }
  return problems == 0 ? 0 : 1;
}
