// yeb: the plugin's version-change hooks. `hook-idle` runs each time an agent
// goes idle and must never break its host: it prints nothing on standard
// output, reports trouble as one line on standard error and always exits 0.
// `version-remind <version>` sets the recorded version by hand.
//
// Exit statuses: 0 done (and every hook-idle run); 1 version-remind could
// not record the version; 2 a command line yeb does not understand.

#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "yeb/environment.hpp"
#include "yeb/hook_idle.hpp"
#include "yeb/terminal_text.hpp"
#include "yeb/version_remind.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kUsage =
    "usage: yeb hook-idle | yeb version-remind VERSION | yeb --help";

// One line per report, whatever the outside text in it holds: control
// characters are escaped, so a path or value can neither split the message
// nor act on the terminal.
void print_line(std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  line += yeb::shown_on_terminal(message);
  line.push_back('\n');
  std::cerr << line << std::flush;
}

std::string quoted(std::string_view word) {
  return "\"" + std::string(word) + "\"";
}

int hook_idle() {
  try {
    const auto report = yeb::run_hook_idle(yeb::read_environment(), std::cin);
    if (!report.ok()) {
      print_line("error: hook-idle: ", report.error());
    } else if (report->warning) {
      print_line("warning: hook-idle: ", *report->warning);
    }
  } catch (const std::exception& e) {
    print_line("error: hook-idle: ", e.what());
  }
  return 0;
}

int version_remind(const std::string& version) {
  const yeb::Status set =
      yeb::run_version_remind(yeb::read_environment(), version);
  if (!set.ok()) {
    print_line("error: version-remind: ", set.error());
    return 1;
  }
  return 0;
}

bool asks_for_help(std::string_view word) {
  return word == "--help" || word == "-h";
}

}  // namespace

int main(int argc, char** argv) {
  // A host that closed our standard error must not turn a report into a
  // death by SIGPIPE; a write past the file size limit must fail with EFBIG
  // and take the error path instead of killing yeb by SIGXFSZ.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string_view command = argc > 1 ? argv[1] : "";
  if (argc < 2) {
    print_line("error: a command is required; ", kUsage);
    return kUsageError;
  }
  if (command == "hook-idle" && argc > 2 && !asks_for_help(argv[2])) {
    // A host runs the hook with whatever its settings say; a stray word
    // there must not fail the host (nor, as exit status 2 does for some
    // hosts, hold the agent back), so the run is reported and skipped.
    print_line("error: hook-idle: unexpected argument ",
               quoted(argv[2]) + "; hook-idle takes none, nothing done");
    return 0;
  }
  if (command != "hook-idle" && command != "version-remind" &&
      !asks_for_help(command) && command != "--version") {
    print_line(command.starts_with('-') ? "error: unknown option "
                                        : "error: unknown command ",
               quoted(command) + "; " + std::string(kUsage));
    return kUsageError;
  }

  CLI::App app{"The plugin's version-change hooks.", "yeb"};
  app.set_version_flag("--version", std::string(yeb::built_version()));
  app.require_subcommand(1);
  CLI::App* hook = app.add_subcommand(
      "hook-idle", "Run when an agent goes idle (JSON payload on stdin).");
  CLI::App* remind = app.add_subcommand(
      "version-remind", "Record <version> as the last seen version.");
  std::string version;
  remind->add_option("version", version, "A semantic version, e.g. 1.10.9")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    print_line("error: ", std::string(e.what()) + "; " + std::string(kUsage));
    return kUsageError;
  }

  if (hook->parsed()) return hook_idle();
  return version_remind(version);
}
