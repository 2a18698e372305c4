// File: harness/src/listing.hpp
//
// --list: the selected cases, one per line, then the count line, whatever
// the report format, except json, which lists them as events; nothing runs.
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
