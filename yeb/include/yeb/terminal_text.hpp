// File: yeb/terminal_text.hpp
//
// Text from outside (paths, perch folder names, payload values) goes into
// yeb's lines on standard error, which a terminal may show. A control
// character copied as is could move the cursor, recolour the screen, ring
// the bell or split one report into two lines, so every byte a terminal
// could act on is written as an escape instead: the C0 controls and DEL,
// the C1 controls (U+0080 to U+009F), and every byte that is not part of
// well-formed UTF-8, each as \xNN. Everything else, backslashes included,
// is copied unchanged.
//
//   std::cerr << "error: " << shown_on_terminal(message) << '\n';

#pragma once

#include <string>
#include <string_view>

namespace yeb {

//! `text` with every byte a terminal could act on written as \xNN.
std::string shown_on_terminal(std::string_view text);

}  // namespace yeb
