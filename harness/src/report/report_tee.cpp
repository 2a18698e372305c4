/*
 * Combines two reporters into one, so that a single run can feed two reports. Each event goes to
 * the first reporter and, once that call returns, to the second with the same object, so both see
 * the same sequence. The tee owns both reporters and destroys them with itself.
 */
#include <utility>

#include "report/reporter.hpp"

namespace harness::detail {
namespace {

class TeeReporter final : public Reporter {
 public:
  // Both pointers must be set: the callbacks use them without a null check.
  TeeReporter(std::unique_ptr<Reporter> first, std::unique_ptr<Reporter> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  void run_start(const RunStart& start) override {
    first_->run_start(start);
    second_->run_start(start);
  }
  void case_start(const CaseDescriptor& descriptor) override {
    first_->case_start(descriptor);
    second_->case_start(descriptor);
  }
  void case_running_long(const CaseDescriptor& descriptor) override {
    first_->case_running_long(descriptor);
    second_->case_running_long(descriptor);
  }
  void case_finish(const CaseOutcome& outcome) override {
    first_->case_finish(outcome);
    second_->case_finish(outcome);
  }
  void run_finish(const RunSummary& summary) override {
    first_->run_finish(summary);
    second_->run_finish(summary);
  }

 private:
  std::unique_ptr<Reporter> first_;
  std::unique_ptr<Reporter> second_;
};

}  // namespace

// Takes over both reporters; the caller's pointers are empty afterwards.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second) {
  return std::make_unique<TeeReporter>(std::move(first), std::move(second));
}

}  // namespace harness::detail
