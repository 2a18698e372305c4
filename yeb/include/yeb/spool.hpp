// File: yeb/spool.hpp
//
// Queueing a message into an agent's spool, the SQLite database
// `spool.db` in its perch, table `messages` (id, from_id, body, created_at).
// The table is created on first use. Creating it and inserting happen in one
// immediate transaction, which takes the write lock up front (waiting up to
// the busy timeout for a concurrent writer) and costs one set of syncs.
// Synchronous writes stay FULL: once this returns, the message survives a
// crash.
//
//   Status queued = enqueue_message(spool_path(perch), "version-change", body);

#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "yeb/status.hpp"

namespace yeb {

//! The sender of version-change messages.
inline constexpr std::string_view kVersionChangeSender = "version-change";

//! How long a writer waits for another one holding the spool's lock.
inline constexpr std::chrono::milliseconds kSpoolBusyTimeout{5000};

//! Appends one message from `from_id` with `body` to the spool at `spool`,
//! creating the database and its table when missing; an error, and nothing
//! written, when `spool` is a symbolic link. With a `receipt`, the
//! same transaction records it in table `announcement_receipts`, replacing
//! any older one: whoever finds it later knows the message was queued.
Status enqueue_message(const std::filesystem::path& spool,
                       std::string_view from_id, std::string_view body,
                       std::optional<std::string_view> receipt = std::nullopt);

//! Whether the spool at `spool` holds `token` as its receipt. False only
//! when that is certain: there is no spool, or nothing yeb writes into (a
//! symbolic link, a folder), or a database without receipts. An error when
//! the spool cannot be opened or read (locked past the busy timeout, no
//! database, an I/O error), which says nothing either way. Never creates
//! the spool.
StatusOr<bool> spool_holds_receipt(const std::filesystem::path& spool,
                                   std::string_view token);

}  // namespace yeb
