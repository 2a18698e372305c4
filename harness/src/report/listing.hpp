// File: harness/src/report/listing.hpp
//
// --list: the selected cases, one per line, then the count line, whatever
// the report format, except json, which lists them as events; nothing runs.
//
//   detail::write_listing(console, options.format, selection.cases);

#pragma once

#include <vector>

#include "cli/options.hpp"
#include "report/console.hpp"
#include "run/selection.hpp"

namespace harness::detail {

void write_listing(Console& console, ReportFormat format,
                   const std::vector<SelectedCase>& cases);

}  // namespace harness::detail
