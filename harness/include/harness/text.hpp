// File: harness/text.hpp
//
// Text forms shared by the harness and the executables built on it: the
// quoted form of a value in a failure message, and the lossy reading of
// bytes as UTF-8 with its trimming.
//
//   harness::quoted("a\"b")  // "\"a\\\"b\""

#pragma once

#include <string>
#include <string_view>

namespace harness {

//! `text` in double quotes, with double quote, backslash and control
//! characters escaped (\n, \r, \t, \0, otherwise \u{XX}).
std::string quoted(std::string_view text);

//! `bytes` read as UTF-8, each maximal ill-formed subpart replaced by one
//! U+FFFD; well-formed input is returned unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

//! Whether `bytes` are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

//! `text` (valid UTF-8) without the characters of the Unicode White_Space
//! property at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace harness
