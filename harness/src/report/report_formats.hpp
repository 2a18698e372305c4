// File: harness/src/report/report_formats.hpp
//
// The constructors of the report formats, one per source file, chosen by
// make_reporter.

#pragma once

#include <memory>

#include "report/reporter.hpp"

namespace harness::detail {

std::unique_ptr<Reporter> make_pretty_reporter(Console& console,
                                               const ReportSettings& settings);
std::unique_ptr<Reporter> make_terse_reporter(Console& console,
                                              const ReportSettings& settings);
std::unique_ptr<Reporter> make_json_reporter(Console& console,
                                             const ReportSettings& settings);
std::unique_ptr<Reporter> make_junit_reporter(Console& console,
                                              const ReportSettings& settings);

}  // namespace harness::detail
