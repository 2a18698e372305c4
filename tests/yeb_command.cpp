/*
 * Describes a `hook-idle` run on top of the fixture's base command and leaves decoding and
 * trimming to the harness.
 */
#include "yeb_command.hpp"

#include "harness/text.hpp"

namespace version_changelog {

namespace fs = std::filesystem;

Command hook_idle_command(const fs::path& home, std::string_view version,
                          std::source_location where) {
  Command command = yeb_command(where);
  command.arg("hook-idle");
  // The one sandbox folder fills both path parameters, so the run has a single root.
  yeb_home::apply(command,
                  yeb_home::hook_idle_environment(home, home, version));
  return command;
}

std::string output_text(std::string_view bytes) {
  return harness::decode_utf8_lossy(bytes);
}

bool is_blank(std::string_view text) {
  return harness::trim_white_space(text).empty();
}

}  // namespace version_changelog
