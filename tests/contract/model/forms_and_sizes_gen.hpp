// File: tests/contract/model/forms_and_sizes_gen.hpp
//
// Draws of hook-idle scenarios in which every file yeb reads, and its
// input, comes in a form or at a size where reading it wrongly changes the
// outcome. Each scenario is an upgrade (or, now and then, an equal record)
// for the perch of the payload's session beside a perch of another
// session, and each input is drawn on its own: the sentinel, the payload,
// the session's info.json and the changelog plain or in one of the forms
// JSON's grammar and Keep a Changelog allow or other tools leave (strings
// and keys written with \u escapes, a version nested in another member, a
// byte order mark before the first heading, a symbolic link where a file
// belongs), or at sizes on both sides of the cuts readers make (4 KiB,
// 64 KiB, ...) with the member or entry that decides placed past them;
// the versions at times with numbers on both sides of 2^31, 2^32, 2^53,
// 2^63 and up to 2^64 - 1, or pre-releases long enough to be cut. Every
// form here has one reading, so the model fixes the outcome exactly.
// Beside them, in a sandbox whose other inputs are plain, the bytes a disk
// leaves in a file otherwise whole: a record with bytes after it (no
// record: a first install) or a changelog line that is no UTF-8 (the
// upgrade announced all the same, its count and dates bounded).
//
//   std::vector<std::string> labels;
//   const Scenario s = draw_form_or_size_scenario(labels);

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

//! How a JSON string is written: as it is (only what JSON requires
//! escaped), with one ASCII character at `at` written as \u00XX, or with
//! every non-ASCII character written as \uXXXX (surrogate pairs past the
//! basic plane).
enum class Escapes { none, one_character, non_ascii };

//! `text` (UTF-8) as a JSON string literal, quotes included.
std::string json_literal(std::string_view text, Escapes escapes,
                         std::size_t at = 0, bool upper_hex = false);

//! A scenario as described above; `labels` receives its classes.
Scenario draw_form_or_size_scenario(std::vector<std::string>& labels);

//! A scenario of left-over bytes as described above; `labels` receives its
//! classes.
Scenario draw_left_over_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
