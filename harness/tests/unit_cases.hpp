// File: harness/tests/unit_cases.hpp
//
// The case groups of the harness's unit tests, one table per file.

#pragma once

#include <harness/case.hpp>
#include <span>

std::span<const harness::CaseDescriptor> text_cases();
std::span<const harness::CaseDescriptor> xml_text_cases();
std::span<const harness::CaseDescriptor> runner_cases();
std::span<const harness::CaseDescriptor> options_cases();
std::span<const harness::CaseDescriptor> case_channel_cases();
