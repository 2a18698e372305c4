/*
 * Picks the reporter for a format and passes the console and settings on to its constructor
 * function.
 */
#include "report/reporter.hpp"

#include "report/report_formats.hpp"

namespace harness::detail {

std::unique_ptr<Reporter> make_reporter(ReportFormat format, Console& console,
                                        const ReportSettings& settings) {
  switch (format) {
    case ReportFormat::terse:
      return make_terse_reporter(console, settings);
    case ReportFormat::json:
      return make_json_reporter(console, settings);
    case ReportFormat::junit:
      return make_junit_reporter(console, settings);
    // Pretty leaves the switch for the return below, which also catches a value that no case
    // names, so a reporter comes back on every path.
    case ReportFormat::pretty:
      break;
  }
  return make_pretty_reporter(console, settings);
}

}  // namespace harness::detail
