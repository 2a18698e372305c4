/*
 * Writes the finished run as one XML document, taken entirely from the summary handed to
 * run_finish. The handlers called during the run do nothing, so no XML reaches the console unless
 * run_finish is called. It builds the text in one string, with test_case supplying an element per
 * outcome, then writes and flushes once. Names and messages pass through xml_attribute and
 * captured output through xml_cdata before they join the markup.
 */
#include "report/report_formats.hpp"
#include "report/xml_text.hpp"

namespace harness::detail {
namespace {

// Gives three decimals: 1,234,567,890 ns becomes "1.235", and 400,000 ns becomes "0.000".
std::string seconds_attribute(std::chrono::nanoseconds duration) {
  return seconds_text(std::chrono::duration<double>(duration).count(), 3);
}

// Collects the outcomes and writes one JUnit document with a single test
// suite when the run ends.
class JunitReporter final : public FormatReporter {
 public:
  using FormatReporter::FormatReporter;

  void run_start(const RunStart&) override {}
  void case_start(const CaseDescriptor&) override {}
  void case_running_long(const CaseDescriptor&) override {}
  void case_finish(const CaseOutcome&) override {}

  void run_finish(const RunSummary& summary) override {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites>\n";
    // "errors" is fixed at 0 because failing cases, timeouts included, are written as failure
    // elements. "tests" counts the ignored outcomes too, while "failures" and "skipped" come from
    // the summary's own counts.
    xml +=
        "<testsuite name=\"" + xml_attribute(settings_.program_name) +
        "\" package=\"" + xml_attribute(settings_.program_name) +
        "\" id=\"0\" errors=\"0\" failures=\"" +
        std::to_string(summary.failed) + "\" tests=\"" +
        std::to_string(summary.outcomes.size()) + "\" skipped=\"" +
        std::to_string(summary.ignored) + "\" time=\"" +
        seconds_attribute(std::chrono::duration_cast<std::chrono::nanoseconds>(
            summary.elapsed)) +
        "\">\n";
    for (const CaseOutcome& outcome : summary.outcomes) {
      xml += test_case(outcome);
    }
    xml += "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";
    console_.write(xml);
    console_.flush();
  }

 private:
  std::string test_case(const CaseOutcome& outcome) const {
    // The start tag is left open here; each branch below closes it, with "/>" when the element is
    // empty or with ">" before its children.
    std::string xml = "<testcase classname=\"" +
                      xml_attribute(settings_.program_name) + "\" name=\"" +
                      xml_attribute(outcome.descriptor->name) + "\" time=\"" +
                      seconds_attribute(outcome.duration) + "\"";
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        // A passed case's output is kept only on request; without it the element closes itself.
        if (settings_.show_output && !outcome.output.empty()) {
          return xml + ">\n<system-out>" + xml_cdata(outcome.output) +
                 "</system-out>\n</testcase>\n";
        }
        return xml + "/>\n";
      case CaseOutcome::Result::ignored:
        if (outcome.message.empty())
          return xml + ">\n<skipped/>\n</testcase>\n";
        return xml + ">\n<skipped message=\"" + xml_attribute(outcome.message) +
               "\"/>\n</testcase>\n";
      case CaseOutcome::Result::failed:
      case CaseOutcome::Result::failed_with_message:
        // Both failed results take this form, and the attribute is empty when the outcome has no
        // message.
        xml += ">\n<failure type=\"assert\" message=\"" +
               xml_attribute(outcome.message) + "\"/>\n";
        break;
      case CaseOutcome::Result::time_limit_exceeded:
        xml +=
            ">\n<failure type=\"timeout\" message=\"time limit exceeded\"/>\n";
        break;
    }
    // Passed and ignored cases have returned by now, so this is the output of a failure or a
    // timeout, written whatever show_output says.
    if (!outcome.output.empty()) {
      xml += "<system-out>" + xml_cdata(outcome.output) + "</system-out>\n";
    }
    return xml + "</testcase>\n";
  }
};

}  // namespace

std::unique_ptr<Reporter> make_junit_reporter(Console& console,
                                              const ReportSettings& settings) {
  return std::make_unique<JunitReporter>(console, settings);
}

}  // namespace harness::detail
