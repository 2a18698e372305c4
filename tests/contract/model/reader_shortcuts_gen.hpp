// File: tests/contract/model/reader_shortcuts_gen.hpp
//
// Draws of hook-idle scenarios in which a reader's shortcut changes the
// outcome: pre-releases where one is a prefix of the other or a number
// meets a word (1.0.0-alpha to 1.0.0-alpha.1, 1.0.0-alpha.1 to
// 1.0.0-alpha.beta), a sentinel holding a bare version text (no record), a
// crowd of perches past 64, 128 or 256 with the session's perch sorting
// last, a NUL byte in the changelog (a character like any other) and a
// changelog whose old entry lies past the 256th heading. Each is an upgrade
// but the bare text, which is a first install; every scenario has one
// reading, so the model fixes its outcome exactly.
//
//   std::vector<std::string> labels;
//   const Scenario s = draw_reader_shortcut_scenario(labels);

#pragma once

#include <string>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

//! A scenario as described above; `labels` receives its classes.
Scenario draw_reader_shortcut_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
