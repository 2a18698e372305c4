// Tests of the spool readers on small spools built here with SQLite.

#include "spool.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fixture_cases.hpp"
#include "harness/case.hpp"
#include "sandbox.hpp"

namespace version_changelog {

namespace fs = std::filesystem;

namespace {

// The body column has no declared type, so SQLite stores text, NULL and blobs exactly as inserted
// and the rows below can hold all three.
constexpr std::string_view kMessagesTable =
    "CREATE TABLE messages (id INTEGER PRIMARY KEY, from_id TEXT NOT NULL, "
    "body);";

// Opening creates the file at `path`, whose folder must already exist; one exec call then runs
// every statement in `script`.
void make_spool(const fs::path& path, const std::string& script) {
  sqlite3* connection = nullptr;
  int status = sqlite3_open(path.c_str(), &connection);
  char* error = nullptr;
  if (status == SQLITE_OK) {
    status = sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &error);
  }
  // Copied before the next two calls, which release the memory that either message may lie in.
  const std::string message =
      error != nullptr ? error : sqlite3_errmsg(connection);
  sqlite3_free(error);
  sqlite3_close(connection);
  // Reported last, so that the connection is closed even when the step fails.
  if (status != SQLITE_OK)
    harness::fail_step("cannot build the spool", message);
}

}  // namespace

void spool_readers_find_the_newest_version_change() {
  enum class Spool { database, empty_file, not_a_database, missing };
  struct Row {
    std::string_view name;
    Spool spool;
    std::string script;
    std::optional<std::string> body;
    // Independent of `body`: counting ignores what a message holds, so a newest body of NULL gives
    // no body but still counts 2.
    std::int64_t count;
  };
  const std::string messages(kMessagesTable);
  // In the first row, id 7 is inserted neither first nor last, so only ordering by id yields
  // "seven". The NULL row shows that the reader does not fall back to the older "three". In
  // x'c328' the byte c3 opens a two-byte sequence that 28 cannot continue.
  const Row rows[] = {
      {"ids 1, 2 and 7, and a newer row of another sender", Spool::database,
       messages +
           "INSERT INTO messages VALUES (2, 'version-change', 'two'),"
           " (7, 'version-change', 'seven'), (1, 'version-change', 'one'),"
           " (9, 'someone-else', 'nine');",
       "seven", 3},
      {"newest body NULL", Spool::database,
       messages + "INSERT INTO messages VALUES (3, 'version-change', 'three'),"
                  " (5, 'version-change', NULL);",
       std::nullopt, 2},
      {"newest body not valid UTF-8", Spool::database,
       messages + "INSERT INTO messages VALUES (4, 'version-change', "
                  "CAST(x'c328' AS TEXT));",
       std::nullopt, 1},
      {"newest body a blob", Spool::database,
       messages + "INSERT INTO messages VALUES (4, 'version-change', x'6869');",
       std::nullopt, 1},
      {"only other senders", Spool::database,
       messages + "INSERT INTO messages VALUES (1, 'Version-Change', 'x');",
       std::nullopt, 0},
      {"no messages table", Spool::database, "CREATE TABLE other (x);",
       std::nullopt, 0},
      {"empty file", Spool::empty_file, "", std::nullopt, 0},
      {"not a database", Spool::not_a_database, "", std::nullopt, 0},
      {"missing", Spool::missing, "", std::nullopt, 0},
  };
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    const ScratchFolder home;
    make_perch(home.path(), "test-yeb");
    const fs::path path = spool_path(home.path(), "test-yeb");
    // The path is spelled out by hand because the files below are both written and read through
    // spool_path, so a wrong path would otherwise go unnoticed.
    harness::check_eq(
        path.string(),
        (home.path() / "yebery" / "test-yeb" / "spool.db").string(),
        "spool path");
    switch (row.spool) {
      case Spool::database:
        make_spool(path, row.script);
        break;
      case Spool::empty_file:
        // SQLite takes a zero-length file as an empty database, so the open succeeds and the query
        // fails for want of a table.
        write_file(path, "");
        break;
      case Spool::not_a_database:
        // Without SQLite's header the file still opens; the error comes only once a query needs
        // its content.
        write_file(path, std::string(4096, 'x'));
        break;
      case Spool::missing:
        break;
    }

    const auto body = latest_version_change_body(home.path(), "test-yeb");
    harness::check_eq(body.value_or("(absent)"), row.body.value_or("(absent)"),
                      fmt::format("{}: body", row.name));
    harness::check_eq(count_version_change_rows(home.path(), "test-yeb"),
                      row.count, fmt::format("{}: count", row.name));
    // The readers open with SQLITE_OPEN_CREATE, so only their existence test keeps this path
    // empty.
    if (row.spool == Spool::missing) {
      harness::check(!fs::exists(path),
                     "reading a missing spool must not create one");
    }
    if (row.spool == Spool::empty_file) {
      harness::check_eq(fs::file_size(path), std::uintmax_t{0},
                        "reading leaves an empty spool empty");
    }
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&spool_readers_find_the_newest_version_change>(
        "spool_readers_find_the_newest_version_change"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span stays valid after the return because kCases has static storage.
std::span<const harness::CaseDescriptor> spool_cases() { return kCases; }

}  // namespace version_changelog
