// File: harness/src/report/report_formats.hpp
//
// The report formats' common base and their constructors, one per source
// file, chosen by make_reporter.

#pragma once

#include <memory>

#include "report/reporter.hpp"

namespace harness::detail {

//! What every format writes with.
class FormatReporter : public Reporter {
 public:
  FormatReporter(Console& console, const ReportSettings& settings)
      : console_(console), settings_(settings) {}

 protected:
  Console& console_;
  const ReportSettings& settings_;
};

std::unique_ptr<Reporter> make_pretty_reporter(Console& console,
                                               const ReportSettings& settings);
std::unique_ptr<Reporter> make_terse_reporter(Console& console,
                                              const ReportSettings& settings);
std::unique_ptr<Reporter> make_json_reporter(Console& console,
                                             const ReportSettings& settings);
std::unique_ptr<Reporter> make_junit_reporter(Console& console,
                                              const ReportSettings& settings);

}  // namespace harness::detail
