// File: yeb/sentinel_leftovers.hpp
//
// Settling what a killed run left beside the sentinel, before anything
// reads it. A staged record whose receipt some perch's spool holds belongs
// to a message already queued: it becomes the sentinel, so the upgrade is
// not announced twice. A staged record without a receipt never reached a
// spool: it is removed, and the upgrade is announced as if the killed run had
// not begun. Temporary files of an interrupted rewrite are removed.
//
//   const auto lock = lock_data_home(home, kHomeLockWait);
//   if (Status settled = settle_sentinel_leftovers(home); !settled.ok()) ...

#pragma once

#include <filesystem>

#include "yeb/status.hpp"

namespace yeb {

//! Settles the leftovers beside the sentinel of `data_home`. The caller holds
//! the data home's lock. An error when no spool holds a staged record's
//! receipt and one of them cannot be read (locked past its wait, no
//! database, refused), so the record cannot be judged: it is left for a
//! later run, and the caller must not announce meanwhile.
Status settle_sentinel_leftovers(const std::filesystem::path& data_home);

}  // namespace yeb
