// The harness's static entry: reads the settings once, selects the cases,
// then lists them or runs them with the report the command line asks for.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/run_board.hpp"
#include "board/run_progress.hpp"
#include "cli/environment.hpp"
#include "cli/options.hpp"
#include "engine/engine_files.hpp"
#include "harness/case.hpp"
#include "isolate/case_worker.hpp"
#include "isolate/isolated_run.hpp"
#include "posix/failure_status.hpp"
#include "posix/system_call.hpp"
#include "report/console.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "run/failure_record.hpp"
#include "run/fatal_end.hpp"
#include "run/run_context.hpp"
#include "run/runner.hpp"
#include "run/selection.hpp"
#include "run/sharding.hpp"
#include "run/thread_case_host.hpp"
#include "run/worker_pool.hpp"
#include "supervise/supervisor.hpp"

namespace harness {
namespace {

using detail::kFailureStatus;

// In a supervised runner, also tells the supervisor that the run's end is
// explained.
void print_error(const std::string& line) {
  if (detail::RunBoard* board = detail::process_board()) {
    board->note_end_explained();
  }
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

// The run's failure status, once `line` says why.
int fail_with(const std::string& line) {
  print_error(line);
  return kFailureStatus;
}

bool use_color(detail::ColorChoice choice, bool capture) {
  switch (choice) {
    case detail::ColorChoice::always:
      return true;
    case detail::ColorChoice::never:
      return false;
    case detail::ColorChoice::automatic:
      break;
  }
  return capture && isatty(STDOUT_FILENO) == 1;
}

std::string absolute_path(const std::string& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  return error ? path : whole.string();
}

std::uint64_t seed_from_clock() {
  return static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
}

// What every role but the worker starts from, settled once at entry.
struct Start {
  std::span<const CaseDescriptor> cases;
  int argc = 0;
  const char* const* argv = nullptr;
  std::string program;
  detail::RunOptions options;
  std::optional<detail::Shard> shard;
  //! XML_OUTPUT_FILE: a junit copy of the report.
  std::optional<std::string> xml_output_file;
  //! Another process carries the run on past this one's end (RunContext).
  bool carried_on = false;
  //! This process's board, attached in a supervised runner.
  detail::RunBoard* board = nullptr;
};

// The part of a run this process plays, besides a worker (known first, from
// the channel its supervisor hands down) and a runner (a supervisor's fork):
// a supervisor forks a runner and watches it; a plain or isolated run
// reports itself, running its cases in threads or in worker processes it
// owns.
enum class Role { supervisor, isolated, plain };

// worker_argv: the null-terminated command line an isolated run starts its
// worker processes with; null runs the cases in this process's threads.
int run(const Start& start, const char* const* worker_argv) {
  const detail::RunOptions& options = start.options;
  detail::Selection selection = detail::select_cases(start.cases, options);
  const bool colored = use_color(options.color, options.capture);
  if (options.list) {
    const detail::RunContext context({.capture = false});
    detail::Console console(stdout, colored, detail::Writing::listing);
    detail::write_listing(console, options.format, selection.cases);
    return 0;
  }
  if (start.shard) detail::keep_shard(selection, *start.shard);
  std::optional<detail::ReportFile> xml_file;
  if (start.xml_output_file) {
    std::string error;
    xml_file.emplace(detail::ReportFile::open(*start.xml_output_file, error));
    if (!xml_file->is_open()) {
      return fail_with("error: cannot write XML_OUTPUT_FILE " +
                       *start.xml_output_file + ": " + error);
    }
  }

  // Everything the run does to the process, until the report is out. An
  // isolated run's cases write elsewhere: nothing here is captured.
  detail::RunContext context(
      {.capture = options.capture && worker_argv == nullptr,
       .one_worker = options.test_threads == 1,
       .backtraces = options.backtrace,
       .carried_on = start.carried_on,
       .board = start.board});
  detail::Console console = context.report_console(colored);
  detail::RunProgress* const progress = start.board->progress();

  detail::RunPlan plan;
  plan.filtered_out = selection.filtered_out;
  plan.cases = std::move(selection.cases);
  // A runner that goes on after another keeps its order.
  const std::optional<detail::Resume> resume =
      progress != nullptr ? progress->resume() : std::nullopt;
  if (options.shuffle) {
    plan.shuffle_seed = resume && resume->shuffle_seed
                            ? *resume->shuffle_seed
                            : options.shuffle_seed.value_or(seed_from_clock());
    if (progress != nullptr) progress->note_shuffle_seed(*plan.shuffle_seed);
    detail::shuffle_cases(plan.cases, *plan.shuffle_seed);
  }
  if (resume) plan.resume = &*resume;
  plan.progress = progress;
  plan.workers = options.test_threads;
  plan.run_tests = options.run_tests;
  plan.fail_fast = options.fail_fast;
  plan.settings = detail::case_run_settings(options, context);
  plan.case_timeout = options.case_timeout;
  plan.console = &console;
  plan.report_fd =
      context.report_fd() >= 0 ? context.report_fd() : STDOUT_FILENO;
  plan.start_lines = options.format == detail::ReportFormat::json ||
                     (options.format == detail::ReportFormat::pretty &&
                      options.test_threads == 1);
  plan.wait_for_start_report = progress != nullptr &&
                               options.format != detail::ReportFormat::junit &&
                               options.test_threads == 1;

  detail::ReportSettings report;
  report.show_output = options.show_output;
  report.time_limits = options.time_limits;
  report.multithreaded = options.test_threads > 1;
  report.program_name = std::filesystem::path(start.program).filename();
  std::optional<detail::IsolatedRun> isolated;
  if (worker_argv != nullptr) {
    isolated.emplace(
        detail::IsolatedRun::Settings{.process = {.argv = worker_argv,
                                                  .cases = start.cases,
                                                  .capture = options.capture},
                                      .case_timeout = options.case_timeout,
                                      .workers = options.test_threads});
    plan.host = &*isolated;
  }

  auto reporter = detail::make_reporter(options.format, console, report);
  if (xml_file) {
    reporter = detail::make_tee_reporter(
        std::move(reporter),
        detail::make_reporter(detail::ReportFormat::junit, xml_file->console(),
                              report));
  }

  const detail::RunSummary summary = detail::run_cases(plan, *reporter);
  if (summary.abandoned) {
    // A timed-out case still runs and may use anything of this run; the
    // report is out, so the process ends here, unwinding nothing.
    context.end_forwarding();
    start.board->report_complete(kFailureStatus, true);
    std::_Exit(kFailureStatus);
  }
  if (xml_file) xml_file->close();
  // Failures raised where no case could be named for them.
  std::vector<std::string> unowned = detail::take_run_failures();
  if (isolated) {
    for (std::string& failure : isolated->take_run_failures()) {
      unowned.push_back(std::move(failure));
    }
  }
  for (const std::string& failure : unowned) {
    context.write_error_line("error: " + failure + "\n");
  }
  const int status =
      summary.failed == 0 && unowned.empty() ? 0 : kFailureStatus;
  start.board->report_complete(status, false);
  return status;
}

// Runs the cases in this process and reports them; the errors that stop a
// report become the run's failure.
int run_reported(const Start& start, const char* const* worker_argv = nullptr) {
  try {
    return run(start, worker_argv);
  } catch (const detail::ConsoleError& error) {
    return fail_with(std::string("error: ") + error.what());
  } catch (const detail::SpawnError& error) {
    return fail_with(std::string("failed to spawn thread to run test: ") +
                     error.what());
  }
}

// A worker process of an isolated run reads the same command line as its
// supervisor, which has already said what there was to say about it.
int run_as_worker(const detail::WorkerChannel& channel,
                  const detail::HarnessEnvironment& env,
                  std::span<const CaseDescriptor> cases,
                  const std::vector<std::string>& args,
                  detail::RunBoard& board) {
  const detail::CommandLine command = detail::parse_command_line(
      args, env, std::thread::hardware_concurrency());
  if (command.action != detail::CommandLine::Action::run) {
    return kFailureStatus;
  }
  board.attach(channel.board, cases, 1);
  return detail::serve_cases(channel, command.options, cases, board);
}

int run_as_isolated(const Start& start) {
  std::vector<const char*> argv(start.argv, start.argv + start.argc);
  if (start.argc == 0) argv.push_back("");
  argv.push_back(nullptr);
  return run_reported(start, argv.data());
}

// The runner is a fork of this process: it runs the cases on the settings
// read here, and the supervisor forks a fresh one for the cases not yet run.
int run_as_supervisor(
    const Start& start, detail::RunBoard& board,
    std::optional<detail::PrematureExitMarker>& premature_exit) {
  const auto end = detail::supervise_run(
      start.cases, {.case_timeout = start.options.case_timeout},
      [&](const detail::BoardFiles& files) {
        board.attach(files, start.cases, start.options.test_threads);
        Start runner = start;
        runner.carried_on = true;
        return run_reported(runner);
      });
  // A runner that cannot start leaves the cases to this process.
  if (!end) return run_reported(start);
  if (end->premature && premature_exit) premature_exit->keep();
  return end->status;
}

// The settings choose; a listing or --force-run-in-process stays in this
// process.
std::optional<Role> decide_role(const detail::HarnessEnvironment& env,
                                const detail::RunOptions& options) {
  if (options.list || options.force_run_in_process) return Role::plain;
  std::string error;
  const bool isolate =
      detail::switch_setting("VOR_TEST_ISOLATE", env.isolate, false, error);
  const bool supervise =
      !isolate && detail::switch_setting("VOR_TEST_SUPERVISOR", env.supervisor,
                                         true, error);
  if (!error.empty()) {
    print_error("error: " + error);
    return std::nullopt;
  }
  return isolate ? Role::isolated : supervise ? Role::supervisor : Role::plain;
}

}  // namespace

int test_main_static(int argc, const char* const* argv,
                     std::span<const CaseDescriptor> cases) {
  // Lives as long as the process runs cases; handed to all that use it.
  detail::RunBoard board;
  auto env = detail::HarnessEnvironment::read();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (const auto channel = detail::take_worker_channel()) {
    return run_as_worker(*channel, env, cases, args, board);
  }
  std::optional<detail::PrematureExitMarker> premature_exit;
  if (env.premature_exit_file) {
    // A case may change the working folder; the marker must still go.
    env.premature_exit_file = absolute_path(*env.premature_exit_file);
    if (auto error = detail::touch_file(*env.premature_exit_file)) {
      return fail_with("error: cannot create TEST_PREMATURE_EXIT_FILE " +
                       *env.premature_exit_file + ": " + *error);
    }
    premature_exit.emplace(*env.premature_exit_file);
  }
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";

  const detail::CommandLine command = detail::parse_command_line(
      args, env, std::thread::hardware_concurrency());
  switch (command.action) {
    case detail::CommandLine::Action::error:
      return fail_with("error: " + command.error);
    case detail::CommandLine::Action::help:
      try {
        const detail::RunContext context({.capture = false});
        detail::Console console(stdout, false, detail::Writing::usage_text);
        console.write(detail::usage_text(program));
        console.flush();
        return 0;
      } catch (const detail::ConsoleError& error) {
        return fail_with(std::string("error: ") + error.what());
      }
    case detail::CommandLine::Action::run:
      break;
  }
  for (const auto& warning : command.warnings) print_error(warning);

  const detail::ShardSetting shard = detail::read_shard(env);
  if (shard.error) return fail_with("error: " + *shard.error);
  Start start{.cases = cases,
              .argc = argc,
              .argv = argv,
              .program = program,
              .options = command.options,
              .shard = shard.shard,
              .xml_output_file = env.xml_output_file,
              .board = &board};
  // The engine's filter (Bazel's --test_filter) joins the command line's.
  if (env.test_only) start.options.filters.push_back(*env.test_only);
  // Tells the engine that this program shards; without it Bazel would take
  // every shard's run for the whole suite.
  if (env.shard_status_file) {
    if (auto error = detail::touch_file(*env.shard_status_file)) {
      return fail_with("error: cannot touch TEST_SHARD_STATUS_FILE " +
                       *env.shard_status_file + ": " + *error);
    }
  }
  const std::optional<Role> role = decide_role(env, start.options);
  if (!role) return kFailureStatus;
  switch (*role) {
    case Role::supervisor:
      return run_as_supervisor(start, board, premature_exit);
    case Role::isolated:
      return run_as_isolated(start);
    case Role::plain:
      return run_reported(start);
  }
  return kFailureStatus;
}

}  // namespace harness
