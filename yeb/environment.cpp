/*
 * Reads the environment variables into one value, from which the data home, the changelog path and
 * the running version are then derived.
 */
#include "yeb/environment.hpp"

#include <cstdlib>

namespace yeb {
namespace {

// An empty variable counts as unset, so an empty VOR_HOME lets data_home go on to HOME.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Environment read_environment() {
  return Environment{
      .vor_home = variable("VOR_HOME"),
      .home = variable("HOME"),
      .plugin_root = variable("CLAUDE_PLUGIN_ROOT"),
      .version_override = variable("VOR_OVERRIDE_PKG_VERSION"),
      .echo_commune = variable("YEB_ECHO_COMMUNE"),
  };
}

std::string_view built_version() { return YEB_BUILT_VERSION; }

std::string running_version(const Environment& env) {
  return env.version_override ? *env.version_override
                              : std::string(built_version());
}

StatusOr<std::filesystem::path> data_home(const Environment& env) {
  // VOR_HOME is taken as it stands, while HOME gets a subfolder: /home/user becomes
  // /home/user/.vor.
  if (env.vor_home) return std::filesystem::path(*env.vor_home);
  if (env.home) return std::filesystem::path(*env.home) / ".vor";
  return Error{"neither VOR_HOME nor HOME is set"};
}

std::optional<std::filesystem::path> changelog_path(const Environment& env) {
  if (!env.plugin_root) return std::nullopt;
  return std::filesystem::path(*env.plugin_root) / "CHANGELOG.md";
}

}  // namespace yeb
