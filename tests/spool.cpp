#include "spool.hpp"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "harness/text.hpp"

namespace version_changelog {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBodyQuery =
    "SELECT body FROM messages WHERE from_id = 'version-change' "
    "ORDER BY id DESC LIMIT 1";
constexpr std::string_view kCountQuery =
    "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'";
static_assert(kBodyQuery.size() == 83 && kCountQuery.size() == 62);

struct CloseConnection {
  void operator()(sqlite3* connection) const noexcept {
    sqlite3_close(connection);
  }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
  }
};
// Declare a Statement after its Connection: sqlite3_close refuses a
// connection whose statements are still alive.
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The agent's spool, or nothing when no spool.db exists or it cannot be
// opened. The existence test comes first because the open flags would
// create a missing database.
Connection open_existing_spool(const fs::path& home, std::string_view yeb_id) {
  std::error_code error;
  // Absolute, the path starts with "/" and can never be read as a "file:"
  // URI.
  const fs::path path = fs::absolute(spool_path(home, yeb_id), error);
  if (error || !fs::exists(path, error) || error) return nullptr;

  sqlite3* opened = nullptr;
  const int status =
      sqlite3_open_v2(path.c_str(), &opened,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                      nullptr);
  // A failed open may still hand out a connection that must be closed.
  Connection connection(opened);
  if (status != SQLITE_OK) return nullptr;
  sqlite3_extended_result_codes(connection.get(), 1);
  sqlite3_busy_timeout(connection.get(), 5000);
  return connection;
}

Statement prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()),
                         &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return nullptr;
  }
  return Statement(prepared);
}

}  // namespace

fs::path spool_path(const fs::path& home, std::string_view yeb_id) {
  return home / "yebery" / yeb_id / "spool.db";
}

std::optional<std::string> latest_version_change_body(const fs::path& home,
                                                      std::string_view yeb_id) {
  const Connection connection = open_existing_spool(home, yeb_id);
  if (!connection) return std::nullopt;
  const Statement statement = prepare(connection.get(), kBodyQuery);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
    return std::nullopt;
  }
  if (sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT) {
    return std::nullopt;
  }
  const auto* text = sqlite3_column_text(statement.get(), 0);
  const int size = sqlite3_column_bytes(statement.get(), 0);
  if (text == nullptr) return std::nullopt;
  std::string body(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(size));
  if (!harness::is_valid_utf8(body)) return std::nullopt;
  return body;
}

std::int64_t count_version_change_rows(const fs::path& home,
                                       std::string_view yeb_id) {
  const Connection connection = open_existing_spool(home, yeb_id);
  if (!connection) return 0;
  const Statement statement = prepare(connection.get(), kCountQuery);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW ||
      sqlite3_column_type(statement.get(), 0) != SQLITE_INTEGER) {
    return 0;
  }
  return sqlite3_column_int64(statement.get(), 0);
}

}  // namespace version_changelog
