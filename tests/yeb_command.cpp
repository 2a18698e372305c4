#include "yeb_command.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "harness/case.hpp"
#include "harness/text.hpp"

namespace version_changelog {

namespace fs = std::filesystem;

namespace {

// The build hands each program it built to the suite as
// VOR_BIN_EXE_<program>=<path>.
constexpr std::string_view kProgramVariablePrefix = "VOR_BIN_EXE_";

// The programs the build named through VOR_BIN_EXE_*, sorted, so that a
// missing one can be told apart from a suite started outside the build.
std::vector<std::string> programs_named_by_build() {
  std::vector<std::string> programs;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (name.starts_with(kProgramVariablePrefix)) {
      programs.emplace_back(name.substr(kProgramVariablePrefix.size()));
    }
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

std::string not_set_message(std::string_view program,
                            const fs::path& build_folder) {
  std::string message = fmt::format(
      "{}{} is not set and there is no {} beside the suite executable",
      kProgramVariablePrefix, program, program);
  if (!build_folder.empty()) message += " in " + build_folder.string();
  const std::vector<std::string> others = programs_named_by_build();
  if (!others.empty()) {
    std::vector<std::string> quoted;
    for (const std::string& other : others) {
      quoted.push_back('"' + other + '"');
    }
    message += fmt::format("; the build names only the programs {}",
                           fmt::join(quoted, ", "));
  }
  return message;
}

// A test executable built into a "deps" folder finds the programs one level
// up, beside the folder.
fs::path build_output_folder(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  if (folder.filename() == "deps") folder = folder.parent_path();
  return folder;
}

// Why `path` cannot be started as a program, or nothing when it is an
// existing regular file (links followed).
std::optional<std::string> unusable_program_reason(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    return std::make_error_code(std::errc::no_such_file_or_directory).message();
  }
  if (error) return error.message();
  if (fs::is_directory(status)) {
    return std::make_error_code(std::errc::is_a_directory).message();
  }
  if (!fs::is_regular_file(status)) return "not a regular file";
  return std::nullopt;
}

// VOR_TARGET_RUNNER split at single spaces; runs of spaces give no empty
// words.
std::vector<std::string> launcher_words() {
  std::vector<std::string> words;
  const char* runner = std::getenv("VOR_TARGET_RUNNER");
  if (runner == nullptr) return words;
  std::string_view rest(runner);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (!word.empty()) words.emplace_back(word);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return words;
}

// VOR_YEB_TIMEOUT, a whole number of seconds above 0, bounds each yeb run;
// without it a run may take as long as it takes. A value that is no such
// number fails the case rather than leave the run unbounded unnoticed.
std::optional<std::chrono::seconds> yeb_time_limit(std::source_location where) {
  const char* value = std::getenv("VOR_YEB_TIMEOUT");
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  std::uint32_t seconds = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() ||
      seconds == 0) {
    harness::fail(
        fmt::format("VOR_YEB_TIMEOUT must be a whole number of seconds "
                    "above 0; got: {}",
                    text),
        where);
  }
  return std::chrono::seconds(seconds);
}

fs::path running_executable() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return executable;
}

}  // namespace

fs::path locate_program(std::string_view program, const fs::path& executable,
                        std::source_location where) {
  const std::string variable =
      fmt::format("{}{}", kProgramVariablePrefix, program);
  fs::path path;
  if (const char* named = std::getenv(variable.c_str())) {
    path = named;
  } else {
    const fs::path folder = build_output_folder(executable);
    const fs::path candidate = folder / program;
    std::error_code error;
    if (executable.empty() || !fs::exists(candidate, error)) {
      harness::fail(not_set_message(program, folder), where);
    }
    path = candidate;
  }
  if (const auto reason = unusable_program_reason(path)) {
    harness::fail_step(fmt::format("{} binary must be built", program),
                       fmt::format("{}: {}", path.string(), *reason), where);
  }
  return path;
}

fs::path locate_yeb(std::source_location where) {
  return locate_program("yeb", running_executable(), where);
}

Command yeb_command(std::source_location where) {
  Command command(locate_yeb(where), launcher_words());
  command.time_limit(yeb_time_limit(where));
  return command;
}

Command hook_idle_command(const fs::path& home, std::string_view version,
                          std::source_location where) {
  Command command = yeb_command(where);
  command.arg("hook-idle")
      .set_env("VOR_HOME", home.string())
      .set_env("CLAUDE_PLUGIN_ROOT", home.string())
      .set_env("HOME", home.string())
      .set_env("USERPROFILE", home.string())
      .set_env("VOR_OVERRIDE_PKG_VERSION", std::string(version))
      .set_env("VOR_TRAMPOLINE_GUARD", "1")
      .remove_env("YEB_ECHO_COMMUNE")
      .remove_env("YEB_SESSION_ID")
      .remove_env("YEB_HANDOFF_CHILD")
      .remove_env("YEB_SKIP_RESUME");
  return command;
}

std::string output_text(std::string_view bytes) {
  return harness::decode_utf8_lossy(bytes);
}

bool is_blank(std::string_view text) {
  return harness::trim_white_space(text).empty();
}

}  // namespace version_changelog
