// File: testkit/env_listing.hpp
//
// Reading back the environment a child saw, from what `env` printed: each
// name with all of its values, so that a variable set twice shows.
//
//   const auto variables = testkit::parse_env_output(output.stdout_bytes);
//   harness::check_eq(testkit::only_value(variables, "VOR_HOME"), home, "");

#pragma once

#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace testkit {

//! The NAME=VALUE lines of `env` output, each name with all its values.
inline std::multimap<std::string, std::string> parse_env_output(
    std::string_view output) {
  std::multimap<std::string, std::string> variables;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    if (const std::size_t equals = line.find('=');
        equals != std::string_view::npos) {
      variables.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return variables;
}

//! The one value `name` has in `variables`, "(unset)" when it has none and
//! "(set more than once)" when it has several.
inline std::string only_value(
    const std::multimap<std::string, std::string>& variables,
    const std::string& name) {
  const auto [first, last] = variables.equal_range(name);
  if (first == last) return "(unset)";
  if (std::next(first) != last) return "(set more than once)";
  return first->second;
}

}  // namespace testkit
