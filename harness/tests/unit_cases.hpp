// File: harness/tests/unit_cases.hpp
//
// The case groups of the harness's unit tests, one per file, and the helper
// that declares a case.

#pragma once

#include <harness/case.hpp>
#include <source_location>
#include <span>
#include <string_view>

std::span<const harness::CaseDescriptor> text_cases();
std::span<const harness::CaseDescriptor> xml_text_cases();
std::span<const harness::CaseDescriptor> runner_cases();
std::span<const harness::CaseDescriptor> options_cases();

consteval harness::CaseDescriptor unit_case(
    std::string_view name, harness::CaseProcedure procedure,
    std::source_location where = std::source_location::current()) {
  harness::CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {where.file_name(), where.line(), where.column(),
                       where.line(),
                       static_cast<unsigned>(where.column() + name.size())};
  descriptor.kind = harness::CaseKind::unit;
  descriptor.procedure = procedure;
  return descriptor;
}
