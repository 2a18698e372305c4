#include "yeb/spool.hpp"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace yeb {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS messages ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "from_id TEXT NOT NULL, "
    "body TEXT NOT NULL, "
    "created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))";
constexpr const char* kInsert =
    "INSERT INTO messages (from_id, body) VALUES (?1, ?2)";

struct CloseDatabase {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
  }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Error sqlite_error(sqlite3* db, std::string_view doing,
                   const std::filesystem::path& spool) {
  return Error{"spool " + spool.string() + ": cannot " + std::string(doing) +
               ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory")};
}

Status execute(sqlite3* db, const char* sql, std::string_view doing,
               const std::filesystem::path& spool) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return sqlite_error(db, doing, spool);
  }
  return {};
}

Status insert(sqlite3* db, std::string_view from_id, std::string_view body,
              const std::filesystem::path& spool) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kInsert, -1, &raw, nullptr) != SQLITE_OK) {
    return sqlite_error(db, "prepare the insert", spool);
  }
  const Statement statement(raw);
  if (sqlite3_bind_text64(raw, 1, from_id.data(), from_id.size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK ||
      sqlite3_bind_text64(raw, 2, body.data(), body.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return sqlite_error(db, "bind the message", spool);
  }
  if (sqlite3_step(raw) != SQLITE_DONE) {
    return sqlite_error(db, "insert the message", spool);
  }
  return {};
}

}  // namespace

Status enqueue_message(const std::filesystem::path& spool,
                       std::string_view from_id, std::string_view body) {
  // An absolute path keeps SQLite from reading a name that starts with
  // "file:" as a URI with options.
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(spool, error);
  if (error) {
    return Error{"spool " + spool.string() + ": " + error.message()};
  }

  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      file.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
      nullptr);
  const Database db(raw);
  if (opened != SQLITE_OK) return sqlite_error(raw, "open", spool);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(kSpoolBusyTimeout.count()));

  if (Status s = execute(raw, "PRAGMA synchronous = FULL",
                         "keep synchronous writes", spool);
      !s.ok()) {
    return s;
  }
  if (Status s = execute(raw, "BEGIN IMMEDIATE", "begin a transaction", spool);
      !s.ok()) {
    return s;
  }
  Status done = execute(raw, kCreateTable, "create the messages table", spool);
  if (done.ok()) done = insert(raw, from_id, body, spool);
  if (done.ok()) done = execute(raw, "COMMIT", "commit the message", spool);
  if (!done.ok()) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

}  // namespace yeb
