// File: harness/output.hpp
//
// The case streams. What a case writes through them is captured for that
// case alone and shown in the report as the case's output; under
// --no-capture it goes straight to the console. Outside a case they write
// to the console.
//
//   harness::err() << "NOTE: reference file missing.\n";

#pragma once

#include <ostream>

namespace harness {

//! The running case's standard output stream.
std::ostream& out();

//! The running case's standard error stream.
std::ostream& err();

}  // namespace harness
