// File: tools/spool_edit.cpp
//
// Changes what yeb left in an agent's spool, so that a stand-in for yeb can
// turn a correct run into a faulty one. Only the part of the spool that the
// suite reads is touched: table `messages`, rows whose `from_id` is
// "version-change". Values go to SQLite as bound parameters.
//
//   spool_edit count <spool.db>              prints the version-change rows
//   spool_edit body <spool.db>               prints the newest one's body
//   spool_edit replace <spool.db> FROM TO    edits their bodies
//   spool_edit duplicate <spool.db>          queues each of them once more
//   spool_edit create <spool.db> BODY        a minimal spool holding BODY
//
// Exit status 0 on success, 2 with "spool_edit: ..." on stderr otherwise.

#include <sqlite3.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

Database open_database(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

// Runs `sql` with `texts` bound to ?1, ?2, ...; returns the first column of
// the first row as an integer, or 0 when the statement yields no row.
sqlite3_int64 run(sqlite3* db, std::string_view sql,
                  const std::vector<std::string>& texts = {}) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw,
                         nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("cannot prepare: ") +
                             sqlite3_errmsg(db));
  }
  const Statement statement(raw);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sqlite3_bind_text(raw, static_cast<int>(i + 1), texts[i].c_str(),
                      static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) return sqlite3_column_int64(raw, 0);
  if (rc != SQLITE_DONE) {
    throw std::runtime_error(std::string("cannot run: ") + sqlite3_errmsg(db));
  }
  return 0;
}

int count(const std::string& path) {
  // A spool that does not exist holds no row; it is not created here.
  if (!std::filesystem::exists(path)) {
    std::cout << 0 << '\n';
    return 0;
  }
  const Database db = open_database(path, SQLITE_OPEN_READONLY);
  std::cout << run(db.get(),
                   "SELECT COUNT(*) FROM messages "
                   "WHERE from_id = 'version-change'")
            << '\n';
  return 0;
}

int body(const std::string& path) {
  const Database db = open_database(path, SQLITE_OPEN_READONLY);
  constexpr std::string_view kNewest =
      "SELECT body FROM messages WHERE from_id = 'version-change' "
      "ORDER BY id DESC LIMIT 1";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), kNewest.data(),
                         static_cast<int>(kNewest.size()), &raw,
                         nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("cannot prepare: ") +
                             sqlite3_errmsg(db.get()));
  }
  const Statement statement(raw);
  if (sqlite3_step(raw) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 0);
    if (text != nullptr) std::cout << reinterpret_cast<const char*>(text);
  }
  return 0;
}

int replace(const std::string& path, const std::string& from,
            const std::string& to) {
  const Database db = open_database(path, SQLITE_OPEN_READWRITE);
  run(db.get(),
      "UPDATE messages SET body = replace(body, ?1, ?2) "
      "WHERE from_id = 'version-change'",
      {from, to});
  return 0;
}

int duplicate(const std::string& path) {
  const Database db = open_database(path, SQLITE_OPEN_READWRITE);
  // Whole rows are copied so that whatever else yeb keeps per row stays
  // valid; only the id moves past the newest.
  run(db.get(), "BEGIN IMMEDIATE");
  run(db.get(),
      "CREATE TEMP TABLE copies AS SELECT * FROM messages "
      "WHERE from_id = 'version-change'");
  run(db.get(), "UPDATE copies SET id = id + (SELECT MAX(id) FROM messages)");
  run(db.get(), "INSERT INTO messages SELECT * FROM copies");
  run(db.get(), "COMMIT");
  return 0;
}

int create(const std::string& path, const std::string& body) {
  const Database db =
      open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  run(db.get(),
      "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, "
      "from_id TEXT NOT NULL, body TEXT NOT NULL)");
  run(db.get(),
      "INSERT INTO messages (from_id, body) VALUES ('version-change', ?1)",
      {body});
  return 0;
}

int usage() {
  std::cerr << "usage: spool_edit count DB | body DB | replace DB FROM TO | "
               "duplicate DB | create DB BODY\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "count") return count(args[1]);
    if (args.size() == 2 && args[0] == "body") return body(args[1]);
    if (args.size() == 4 && args[0] == "replace") {
      return replace(args[1], args[2], args[3]);
    }
    if (args.size() == 2 && args[0] == "duplicate") return duplicate(args[1]);
    if (args.size() == 3 && args[0] == "create") {
      return create(args[1], args[2]);
    }
    return usage();
  } catch (const std::exception& error) {
    std::cerr << "spool_edit: " << error.what() << '\n';
    return 2;
  }
}
