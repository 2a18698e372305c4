/*
 * Prints a run compactly: a passed or ignored case adds one coloured character to the open line,
 * which closes with a running count such as 88/200. Whatever needs a line of its own closes the
 * open one first. run_start must come before the other events, since it stores the total shown in
 * those counts.
 */
#include "report/report_formats.hpp"

namespace harness::detail {
namespace {

// Lines of characters are cut at this width so that line-buffered readers
// (a pipe into a log) see progress.
constexpr std::size_t kLineWidth = 88;

// One character per case; a failed case gets a line of its own.
class TerseReporter final : public FormatReporter {
 public:
  using FormatReporter::FormatReporter;

  void run_start(const RunStart& start) override {
    total_ = start.case_count;
    write_run_header(console_, start);
  }

  void case_start(const CaseDescriptor&) override {}

  void case_running_long(const CaseDescriptor& descriptor) override {
    end_line();
    console_.write("test ", descriptor.name, " has been running for over ",
                   std::to_string(kLongRunningNotice.count()), " seconds\n");
    console_.flush();
  }

  void case_finish(const CaseOutcome& outcome) override {
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        // Counted before the character is written, because the 88th character closes the line at
        // once and the printed count has to include it.
        ++done_;
        write_character(".", Color::green);
        break;
      case CaseOutcome::Result::ignored:
        ++done_;
        write_character("i", Color::yellow);
        break;
      case CaseOutcome::Result::failed:
      case CaseOutcome::Result::failed_with_message:
      case CaseOutcome::Result::time_limit_exceeded:
        // Closed before this case is counted, so the count on the interrupted line covers only the
        // cases reported before it.
        end_line();
        ++done_;
        console_.write(outcome.descriptor->name, " --- ");
        write_outcome_word(console_, outcome);
        console_.write("\n");
        break;
    }
    console_.flush();
  }

  void run_finish(const RunSummary& summary) override {
    end_line();
    write_run_footer(console_, summary, settings_.show_output);
  }

 private:
  void write_character(std::string_view character, Color color) {
    console_.write_colored(character, color);
    if (++in_line_ == kLineWidth) end_line();
  }

  void end_line() {
    // With no character open nothing is printed, so two failures in a row, or a run of exactly 88
    // passes, leave no stray count line.
    if (in_line_ == 0) return;
    console_.write(" ", std::to_string(done_), "/", std::to_string(total_),
                   "\n");
    in_line_ = 0;
  }

  std::size_t total_ = 0;
  std::size_t done_ = 0;
  std::size_t in_line_ = 0;
};

}  // namespace

std::unique_ptr<Reporter> make_terse_reporter(Console& console,
                                              const ReportSettings& settings) {
  return std::make_unique<TerseReporter>(console, settings);
}

}  // namespace harness::detail
