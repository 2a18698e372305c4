/*
 * Builds the yeb child processes and the on-disk state that the tests need. Both ways of running
 * yeb, the blocking run_yeb and the YebProcess object, assemble their command in yeb_command and
 * convert the captured result in yeb_run, so they report endings alike. The other helpers lay out
 * or read a data home passed in by the caller, and no state is shared between calls.
 */
#include "test_support.hpp"

#include "harness/case.hpp"
#include "testkit/file_text.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/spool.hpp"

namespace yeb::test {

namespace {

// The run of yeb with `args` and `overlay` on the inherited environment;
// started through `launcher` when given, never through the suite's runner.
testkit::Command yeb_command(const std::vector<std::string>& args,
                             const Overlay& overlay,
                             const std::vector<std::string>& launcher = {}) {
  testkit::Command command(yeb_home::locate_yeb(), launcher);
  for (const std::string& arg : args) command.arg(arg);
  yeb_home::apply(command, overlay);
  return command;
}

// Exactly one of the two endings is recorded: a signal of 0 means a normal exit and fills
// exit_code, while any other signal leaves exit_code empty.
YebRun yeb_run(testkit::CapturedOutput output) {
  YebRun run;
  if (output.status.signal() == 0) {
    run.exit_code = output.status.code();
  } else {
    run.signal = output.status.signal();
  }
  run.out = std::string(output.stdout_bytes);
  run.err = std::string(output.stderr_bytes);
  return run;
}

}  // namespace

void write_text(const std::filesystem::path& path, std::string_view content) {
  std::error_code error;
  // The error_code overload keeps a failure from throwing, so it is reported as a failed step that
  // names the folder.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    harness::fail_step("create " + path.parent_path().string(),
                       error.message());
  testkit::write_file(path, content);
}

void make_perch(const std::filesystem::path& home, std::string_view id,
                std::string_view mode, std::string_view session_id) {
  yeb_home::lay_out(home,
                    {.perches = {{.id = std::string(id),
                                  .info_bytes = yeb_home::short_perch_record(
                                      id, mode, session_id)}}});
}

Environment sandbox_environment(const std::filesystem::path& home,
                                std::string_view version) {
  // One folder serves as data home, user home and plugin root, so a run configured this way looks
  // for all three inside the scratch folder.
  return Environment{.vor_home = home.string(),
                     .home = home.string(),
                     .plugin_root = home.string(),
                     .version_override = std::string(version),
                     .echo_commune = std::nullopt};
}

std::vector<std::string> spool_bodies(const std::filesystem::path& home,
                                      std::string_view id,
                                      std::string_view from_id) {
  const auto spool = yeb_home::spool_path(home, id);
  std::vector<std::string> bodies;
  // A spool that was never created counts as holding no messages, not as an error.
  if (!std::filesystem::is_regular_file(spool)) return bodies;
  for (const yeb_home::SpoolRow& row : yeb_home::spool_rows(spool)) {
    // A row without a body still adds an empty string, so the size of the result equals the number
    // of rows from that sender.
    if (row.from_id == from_id) bodies.push_back(row.body.value_or(""));
  }
  return bodies;
}

Overlay sandbox_overlay(const std::filesystem::path& home,
                        std::string_view version) {
  // The folder is passed twice, once as data home and once as plugin root.
  return yeb_home::hook_idle_environment(home, home, version);
}

YebProcess::YebProcess(const std::vector<std::string>& args,
                       const Overlay& overlay,
                       const std::filesystem::path& input_file,
                       std::optional<std::chrono::seconds> limit)
    : child_(testkit::start(
          yeb_command(args, overlay).stdin_from(input_file).time_limit(limit),
          "start yeb")) {}

YebRun YebProcess::wait() { return yeb_run(child_.wait()); }

YebRun run_yeb(const std::vector<std::string>& args, const Overlay& overlay,
               std::string_view input,
               const std::vector<std::string>& launcher) {
  return yeb_run(testkit::start_and_capture(
      yeb_command(args, overlay, launcher).payload(input), "run yeb"));
}

void check_exit(const YebRun& run, int code, std::string_view what) {
  // This check must come first and must not return on failure, because the comparison below
  // dereferences exit_code.
  harness::check(run.exit_code.has_value(),
                 std::string(what) + ": yeb was killed by signal " +
                     std::to_string(run.signal) + "; stderr: " + run.err);
  harness::check_eq(*run.exit_code, code,
                    std::string(what) + ": exit code; stderr: " + run.err);
}

}  // namespace yeb::test
