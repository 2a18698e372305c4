/*
 * Starts harness executables as child processes with a cleaned environment, and picks facts out of
 * the reports they print. One path waits for the child and returns its status and both streams.
 * The other returns while the child may still run, as soon as a pid file can be read. The text
 * helpers work on a finished report: scrub makes two runs comparable, while the others extract
 * case names or count a piece of text.
 */
#include "demo_process.hpp"

#include <chrono>
#include <fstream>
#include <regex>
#include <string_view>
#include <thread>

namespace {

// Whole names, removed one by one, since they share no prefix that could be cleared as VOR_ is.
constexpr std::string_view kEngineVariables[] = {
    "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",     "TEST_SHARD_STATUS_FILE",
    "XML_OUTPUT_FILE",   "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE"};

}  // namespace

DemoRun run_demo(const std::vector<std::string>& args,
                 const DemoSettings& settings) {
  return run_harness_program(HARNESS_DEMO_PATH, args, settings);
}

DemoRun run_harness_program(const std::string& program,
                            const std::vector<std::string>& args,
                            const DemoSettings& settings) {
  testkit::Command command(program);
  for (const std::string& arg : args) command.arg(arg);
  command.remove_env_prefix("VOR_").stdin_from("/dev/null");
  for (const std::string_view name : kEngineVariables) {
    command.remove_env(std::string(name));
  }
  // Comes after the removals, so a test can set a name that was just cleared, such as
  // TEST_TOTAL_SHARDS or a VOR_ variable.
  for (const auto& [name, value] : settings.env) command.set_env(name, value);
  if (settings.stdout_path) command.stdout_to(*settings.stdout_path);
  const testkit::CapturedOutput output =
      testkit::start_and_capture(command, "run the demo");
  const testkit::ExitStatus& status = output.status;
  // A signal is folded into the status as a shell does it: SIGSEGV, number 11, gives 139.
  return {
      .status = status.signal() == 0 ? status.code() : 128 + status.signal(),
      .out = std::string(output.stdout_bytes),
      .err = std::string(output.stderr_bytes)};
}

RecordingRun start_recording_case(const std::filesystem::path& pid_file,
                                  const std::map<std::string, std::string>& env,
                                  const std::vector<std::string>& before) {
  testkit::Command command(HARNESS_DEMO_PATH);
  command.arg("--exact");
  for (const std::string& name : before) command.arg(name);
  command.arg("records_pid_then_sleeps");
  command.remove_env_prefix("VOR_").stdin_from("/dev/null");
  command.set_env("VOR_PROBE_PID_FILE", pid_file.string());
  for (const auto& [name, value] : env) command.set_env(name, value);
  RecordingRun run{testkit::start(command, "run the demo"), 0, 0};
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The parent's id stands second in the file, so once it is non-zero the runner's id has been
  // read too. The file is opened anew in each round because it may not exist yet, or may be
  // incomplete, on earlier ones.
  while (run.parent == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream pids(pid_file);
    pids >> run.runner >> run.parent;
  }
  return run;
}

std::string scrub(std::string report) {
  // Examples: "finished in 0.03s" becomes "finished in <time>s", "thread 'main' (4711)" becomes
  // "thread 'main' (<tid>)", and "<0.012s>" becomes "<duration>".
  static const std::regex finished("finished in [0-9]+\\.[0-9]+s");
  static const std::regex thread_id("(thread '[^']*') \\([0-9]+\\)");
  static const std::regex duration("<[0-9]+\\.[0-9]+s>");
  report = std::regex_replace(report, finished, "finished in <time>s");
  report = std::regex_replace(report, thread_id, "$1 (<tid>)");
  return std::regex_replace(report, duration, "<duration>");
}

std::vector<std::string> reported_cases(const std::string& report) {
  // With multiline, ^ also matches after a line break. The " - should fail" note stays outside the
  // captured name, and a line such as "test result: ok" does not match. The regex must outlive the
  // iterators, which keep a pointer to it.
  static const std::regex line("^test (\\S+)(?: - should fail)? \\.\\.\\. ",
                               std::regex::multiline);
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  // The search goes on behind the piece just found: "aa" stands twice in "aaaa", not three times.
  // `part` must not be empty, since its length is what moves the search on.
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}
