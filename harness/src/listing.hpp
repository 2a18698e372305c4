// File: harness/src/listing.hpp
//
// --list: the selected cases, one per line, in the form the report format
// asks for; nothing runs.
//
//   detail::write_listing(console, options.format, selection.cases);

#pragma once

#include <vector>

#include "console.hpp"
#include "options.hpp"
#include "selection.hpp"

namespace harness::detail {

void write_listing(Console& console, ReportFormat format,
                   const std::vector<SelectedCase>& cases);

}  // namespace harness::detail
