// yeb: the plugin's version-change hooks. `hook-idle` runs each time an agent
// goes idle and must never break its host: it prints nothing on standard
// output, reports trouble as one line on standard error and always exits 0.
// `version-remind <version>` sets the recorded version by hand.

#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "yeb/environment.hpp"
#include "yeb/hook_idle.hpp"
#include "yeb/version_remind.hpp"

namespace {

// One line per report: a path or value with a line break in it must not
// split the message.
void print_line(std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  for (const char c : message) {
    line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  }
  line.push_back('\n');
  std::cerr << line << std::flush;
}

int hook_idle() {
  // A host that closed our standard error must not turn a report into a
  // death by SIGPIPE: the hook exits 0 whatever happens.
  std::signal(SIGPIPE, SIG_IGN);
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

}  // namespace

int main(int argc, char** argv) {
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

  CLI11_PARSE(app, argc, argv);

  if (hook->parsed()) return hook_idle();
  return version_remind(version);
}
