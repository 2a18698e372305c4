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
// One row: the receipt of the newest announcement. An older one is never
// asked for again, since every run settles the leftovers of killed runs
// before it announces.
constexpr const char* kCreateReceipts =
    "CREATE TABLE IF NOT EXISTS announcement_receipts ("
    "token TEXT PRIMARY KEY, "
    "created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))";
constexpr const char* kForgetReceipts = "DELETE FROM announcement_receipts";
constexpr const char* kInsertReceipt =
    "INSERT INTO announcement_receipts (token) VALUES (?1)";
constexpr const char* kFindReceipt =
    "SELECT 1 FROM announcement_receipts WHERE token = ?1";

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

StatusOr<Statement> prepare(sqlite3* db, const char* sql,
                            std::string_view doing,
                            const std::filesystem::path& spool) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    return sqlite_error(db, doing, spool);
  }
  return Statement(raw);
}

Status bind_text(sqlite3* db, sqlite3_stmt* statement, int index,
                 std::string_view text, const std::filesystem::path& spool) {
  if (sqlite3_bind_text64(statement, index, text.data(), text.size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return sqlite_error(db, "bind a value", spool);
  }
  return {};
}

Status insert(sqlite3* db, std::string_view from_id, std::string_view body,
              const std::filesystem::path& spool) {
  auto statement = prepare(db, kInsert, "prepare the insert", spool);
  if (!statement.ok()) return statement.status();
  sqlite3_stmt* raw = statement->get();
  if (Status s = bind_text(db, raw, 1, from_id, spool); !s.ok()) return s;
  if (Status s = bind_text(db, raw, 2, body, spool); !s.ok()) return s;
  if (sqlite3_step(raw) != SQLITE_DONE) {
    return sqlite_error(db, "insert the message", spool);
  }
  return {};
}

Status insert_receipt(sqlite3* db, std::string_view token,
                      const std::filesystem::path& spool) {
  if (Status s =
          execute(db, kCreateReceipts, "create the receipts table", spool);
      !s.ok()) {
    return s;
  }
  if (Status s = execute(db, kForgetReceipts, "forget older receipts", spool);
      !s.ok()) {
    return s;
  }
  auto statement = prepare(db, kInsertReceipt, "prepare the receipt", spool);
  if (!statement.ok()) return statement.status();
  if (Status s = bind_text(db, statement->get(), 1, token, spool); !s.ok()) {
    return s;
  }
  if (sqlite3_step(statement->get()) != SQLITE_DONE) {
    return sqlite_error(db, "record the receipt", spool);
  }
  return {};
}

// An absolute path keeps SQLite from reading a name that starts with "file:"
// as a URI with options. A spool.db that is a symbolic link, dangling or
// not, is never opened: through it yeb would create or write a file of
// someone else's choosing. SQLITE_OPEN_NOFOLLOW refuses a link anywhere in
// the path, so the data home is resolved before paths are built on it.
StatusOr<Database> open_spool(const std::filesystem::path& spool, int flags) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(spool, error);
  if (error) {
    return Error{"spool " + spool.string() + ": " + error.message()};
  }
  if (std::filesystem::is_symlink(
          std::filesystem::symlink_status(file, error))) {
    return Error{"spool " + spool.string() +
                 " is a symbolic link, which yeb does not follow"};
  }
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) return sqlite_error(raw, "open", spool);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(kSpoolBusyTimeout.count()));
  return db;
}

}  // namespace

Status enqueue_message(const std::filesystem::path& spool,
                       std::string_view from_id, std::string_view body,
                       std::optional<std::string_view> receipt) {
  auto db = open_spool(spool, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db.ok()) return db.status();
  sqlite3* raw = db->get();

  // A transaction commits by removing its rollback journal. FULL leaves
  // that removal unflushed, and a power loss that undoes it brings the
  // journal back, whose rollback drops the row while the sentinel, renamed
  // and flushed since, says the news was seen. EXTRA flushes the folder
  // after the removal: one flush more, and the queued row stays queued.
  if (Status s = execute(raw, "PRAGMA synchronous = EXTRA",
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
  if (done.ok() && receipt) done = insert_receipt(raw, *receipt, spool);
  if (done.ok()) done = execute(raw, "COMMIT", "commit the message", spool);
  if (!done.ok()) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

StatusOr<bool> spool_holds_receipt(const std::filesystem::path& spool,
                                   std::string_view token) {
  // Only what yeb could have written counts as "no receipt": no file, or
  // something at the path that yeb never writes into (a link, a folder).
  std::error_code error;
  const auto status = std::filesystem::symlink_status(spool, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return Error{"spool " + spool.string() + ": " + error.message()};
  }
  if (!std::filesystem::exists(status) ||
      !std::filesystem::is_regular_file(status)) {
    return false;
  }
  // Read-write, not read-only: a hot journal left by a killed writer must be
  // rolled back before the answer can be trusted. Never created here.
  auto db = open_spool(spool, SQLITE_OPEN_READWRITE);
  if (!db.ok()) return Error{db.error()};
  sqlite3* raw = db->get();
  sqlite3_stmt* found = nullptr;
  const int prepared =
      sqlite3_prepare_v2(raw, kFindReceipt, -1, &found, nullptr);
  const Statement statement(found);
  // A database without the receipts table never took a receipt. Any other
  // failure (busy past the wait, not a database, corrupt, an I/O error)
  // says nothing about it either way.
  if (prepared != SQLITE_OK) {
    if (prepared == SQLITE_ERROR) return false;
    return sqlite_error(raw, "look up a receipt", spool);
  }
  if (Status s = bind_text(raw, found, 1, token, spool); !s.ok()) {
    return Error{s.error()};
  }
  const int stepped = sqlite3_step(found);
  if (stepped == SQLITE_ROW) return true;
  if (stepped == SQLITE_DONE) return false;
  return sqlite_error(raw, "look up a receipt", spool);
}

}  // namespace yeb
