/*
 * Reports a run as a stream of JSON objects, from the suite's start through its cases to its
 * totals. Each handler builds an object and passes it to emit, the one place that serializes,
 * writes and flushes. The reporter remembers nothing between events, so each case event repeats
 * the case's name for a reader to match them up. ordered_json keeps keys in insertion order, so
 * the order of the assignments decides how a line looks.
 */
#include <nlohmann/json.hpp>

#include "harness/text.hpp"
#include "report/report_formats.hpp"

namespace harness::detail {
namespace {

using Json = nlohmann::ordered_json;

// One JSON object per line, each flushed as it is written, so a reader can
// follow the run. Texts are made valid UTF-8 first; every line parses.
class JsonReporter final : public FormatReporter {
 public:
  using FormatReporter::FormatReporter;

  void run_start(const RunStart& start) override {
    Json event{{"type", "suite"},
               {"event", "started"},
               {"test_count", start.case_count}};
    if (start.shuffle_seed) event["shuffle_seed"] = *start.shuffle_seed;
    emit(event);
  }

  void case_start(const CaseDescriptor& descriptor) override {
    emit(Json{{"type", "test"},
              {"event", "started"},
              {"name", decode_utf8_lossy(descriptor.name)}});
  }

  // This "timeout" event is not a result: a case that ends as time_limit_exceeded is reported by
  // case_finish, as "failed" with a "reason".
  void case_running_long(const CaseDescriptor& descriptor) override {
    emit(Json{{"type", "test"},
              {"event", "timeout"},
              {"name", decode_utf8_lossy(descriptor.name)}});
  }

  void case_finish(const CaseOutcome& outcome) override {
    // "event" depends on the result and is added below, so it follows "name" here, unlike in the
    // other test events.
    Json event{{"type", "test"},
               {"name", decode_utf8_lossy(outcome.descriptor->name)}};
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        event["event"] = "ok";
        break;
      case CaseOutcome::Result::ignored:
        event["event"] = "ignored";
        if (!outcome.message.empty()) {
          event["message"] = decode_utf8_lossy(outcome.message);
        }
        break;
      case CaseOutcome::Result::failed:
      case CaseOutcome::Result::failed_with_message:
      case CaseOutcome::Result::time_limit_exceeded:
        event["event"] = "failed";
        break;
    }
    if (settings_.time_limits &&
        outcome.result != CaseOutcome::Result::ignored) {
      event["exec_time"] =
          std::chrono::duration<double>(outcome.duration).count();
    }
    const bool shows_output =
        outcome.is_failure() || (settings_.show_output &&
                                 outcome.result == CaseOutcome::Result::passed);
    // A failure carries "stdout" even when it is empty. A passed case carries it only when
    // show_output is set and it wrote something.
    if (shows_output && (outcome.is_failure() || !outcome.output.empty())) {
      event["stdout"] = decode_utf8_lossy(outcome.output);
    }
    // A plain failed result gets no "message" key.
    if (outcome.result == CaseOutcome::Result::failed_with_message) {
      event["message"] = decode_utf8_lossy(outcome.message);
    }
    if (outcome.result == CaseOutcome::Result::time_limit_exceeded) {
      event["reason"] = "time limit exceeded";
    }
    emit(event);
  }

  void run_finish(const RunSummary& summary) override {
    // The suite's "exec_time" is written whether or not time limits are set, unlike that of a
    // case.
    emit(Json{{"type", "suite"},
              {"event", summary.failed == 0 ? "ok" : "failed"},
              {"passed", summary.passed},
              {"failed", summary.failed},
              {"ignored", summary.ignored},
              {"measured", summary.measured},
              {"filtered_out", summary.filtered_out},
              {"exec_time", summary.elapsed.count()}});
  }

 private:
  // Line breaks inside strings are escaped by dump, so the "\n" added here ends exactly one event.
  // If the console is holding flushes, the events go out together at the release.
  void emit(const Json& event) {
    console_.write(event.dump(-1, ' ', false, Json::error_handler_t::replace),
                   "\n");
    console_.flush();
  }
};

}  // namespace

// The reporter keeps references to `console` and `settings`, so both must outlive it.
std::unique_ptr<Reporter> make_json_reporter(Console& console,
                                             const ReportSettings& settings) {
  return std::make_unique<JsonReporter>(console, settings);
}

}  // namespace harness::detail
