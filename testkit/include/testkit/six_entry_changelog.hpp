// File: testkit/six_entry_changelog.hpp
//
// The CHANGELOG.md that yeb's tests and the suite lay into a sandbox: six
// entries, 1.10.10 (2026-05-16) down to 1.10.5, one a day, 312 bytes. One
// copy, so both count steps against the same text.
//
//   testkit::write_file(root / "CHANGELOG.md", testkit::kSixEntryChangelog);

#pragma once

#include <string_view>

namespace testkit {

inline constexpr std::string_view kSixEntryChangelog =
    "# Changelog\n"
    "\n"
    "## [1.10.10] - 2026-05-16\n"
    "\n"
    "- Multi-step test entry for 1.10.10.\n"
    "\n"
    "## [1.10.9] - 2026-05-15\n"
    "\n"
    "- Entry for 1.10.9.\n"
    "\n"
    "## [1.10.8] - 2026-05-14\n"
    "\n"
    "- Entry for 1.10.8.\n"
    "\n"
    "## [1.10.7] - 2026-05-13\n"
    "\n"
    "- Entry for 1.10.7.\n"
    "\n"
    "## [1.10.6] - 2026-05-12\n"
    "\n"
    "- Entry for 1.10.6.\n"
    "\n"
    "## [1.10.5] - 2026-05-11\n"
    "\n"
    "- Entry for 1.10.5.\n";
static_assert(kSixEntryChangelog.size() == 312);

}  // namespace testkit
