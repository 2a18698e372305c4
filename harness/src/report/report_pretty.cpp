#include "report/report_formats.hpp"

namespace harness::detail {
namespace {

// One line per case. With one worker the line's start is written when the
// case starts, so a case that hangs shows which one it is; with several the
// whole line is written when the case ends, so lines never mix.
class PrettyReporter final : public FormatReporter {
 public:
  using FormatReporter::FormatReporter;

  void run_start(const RunStart& start) override {
    write_run_header(console_, start);
  }

  void case_start(const CaseDescriptor& descriptor) override {
    if (settings_.multithreaded) return;
    console_.write("test ", case_label(descriptor), " ... ");
    console_.flush();
  }

  void case_running_long(const CaseDescriptor& descriptor) override {
    console_.write("test ", descriptor.name, " has been running for over ",
                   std::to_string(kLongRunningNotice.count()), " seconds\n");
    console_.flush();
  }

  void case_finish(const CaseOutcome& outcome) override {
    if (settings_.multithreaded) {
      console_.write("test ", case_label(*outcome.descriptor), " ... ");
    }
    write_outcome_word(console_, outcome);
    if (settings_.time_limits) {
      write_duration(console_, outcome, *settings_.time_limits);
    }
    console_.write("\n");
    console_.flush();
  }

  void run_finish(const RunSummary& summary) override {
    write_run_footer(console_, summary, settings_.show_output);
  }
};

}  // namespace

std::unique_ptr<Reporter> make_pretty_reporter(Console& console,
                                               const ReportSettings& settings) {
  return std::make_unique<PrettyReporter>(console, settings);
}

}  // namespace harness::detail
