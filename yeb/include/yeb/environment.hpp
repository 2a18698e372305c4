// File: yeb/environment.hpp
//
// The settings yeb takes from its environment, read once in main and handed
// down as a value, so that no module reads the process environment itself
// and the tests can describe any setting without touching it.
//
//   const Environment env = read_environment();
//   auto home = data_home(env);

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "yeb/status.hpp"

namespace yeb {

struct Environment {
  //! VOR_HOME: the data home holding the sentinel and the perches.
  std::optional<std::string> vor_home;
  //! HOME: the data home defaults to $HOME/.vor.
  std::optional<std::string> home;
  //! CLAUDE_PLUGIN_ROOT: the plugin's install folder, holding CHANGELOG.md.
  std::optional<std::string> plugin_root;
  //! VOR_OVERRIDE_PKG_VERSION: replaces the version built into yeb.
  std::optional<std::string> version_override;
  //! YEB_ECHO_COMMUNE: "1" inside an echo-commune companion's own run.
  std::optional<std::string> echo_commune;
};

//! The variables above from the process environment; empty values count as
//! unset.
Environment read_environment();

//! The version built into yeb: the project's version.
std::string_view built_version();

//! VOR_OVERRIDE_PKG_VERSION when set, else the built-in version.
std::string running_version(const Environment& env);

//! VOR_HOME, else $HOME/.vor; an error when neither is set.
StatusOr<std::filesystem::path> data_home(const Environment& env);

//! $CLAUDE_PLUGIN_ROOT/CHANGELOG.md; nullopt when the root is not set.
std::optional<std::filesystem::path> changelog_path(const Environment& env);

}  // namespace yeb
