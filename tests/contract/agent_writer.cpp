#include "agent_writer.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <utility>

#include "harness/text.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// The wait every reader and writer of the contract uses for a locked spool.
constexpr int kBusyWaitMs = 5000;

struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }
  void close() noexcept {
    sqlite3_close(db);
    db = nullptr;
  }
};

bool opens(Connection& connection, const fs::path& spool, int flags) {
  // Only a file with bytes in it: an empty one is a spool being made, and
  // opening it must never be what makes one.
  struct stat status {};
  if (::lstat(spool.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size == 0)
    return false;
  if (sqlite3_open_v2(spool.c_str(), &connection.db, flags, nullptr) !=
      SQLITE_OK) {
    connection.close();
    return false;
  }
  sqlite3_busy_timeout(connection.db, kBusyWaitMs);
  return true;
}

// One row in a transaction of its own, held open a moment as an agent's
// write is; whether it committed.
bool insert_row(sqlite3* db, const std::string& sender,
                const std::string& body) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_stmt* insert = nullptr;
  bool inserted =
      sqlite3_prepare_v2(db, "INSERT INTO messages(from_id, body) VALUES(?, ?)",
                         -1, &insert, nullptr) == SQLITE_OK &&
      sqlite3_bind_text(insert, 1, sender.data(),
                        static_cast<int>(sender.size()),
                        SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()),
                        SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  if (inserted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inserted =
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (sqlite3_get_autocommit(db) == 0)
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return inserted;
}

}  // namespace

AgentWriter::AgentWriter(fs::path spool, std::string sender)
    : spool_(std::move(spool)) {
  report_.sender = std::move(sender);
  thread_ = std::thread([this] { write_until_stopped(); });
}

AgentWriter::~AgentWriter() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

AgentReport AgentWriter::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return report_;
}

void AgentWriter::write_until_stopped() {
  // One connection for as long as it serves, as an agent keeps its spool
  // open: a yeb that puts another file in the spool's place leaves it
  // writing into the file it opened.
  Connection connection;
  int next = 1;
  while (!stopping_) {
    if (connection.db == nullptr &&
        !opens(connection, spool_, SQLITE_OPEN_READWRITE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const std::string body =
        fmt::format("{}: note {} while yeb runs", report_.sender, next);
    if (insert_row(connection.db, report_.sender, body)) {
      report_.committed.push_back(body);
      ++next;
    } else {
      ++report_.failed;
      const int error = sqlite3_errcode(connection.db);
      // No table yet, or no database: look again once yeb has made it.
      if (error != SQLITE_BUSY && error != SQLITE_LOCKED) connection.close();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}

std::optional<std::string> AgentReport::breach(const fs::path& spool) const {
  if (committed.empty()) return std::nullopt;
  const auto broken = [&](const std::string& detail) {
    return fmt::format(
        "rule agent-rows-kept broken: every row the agent committed to its "
        "spool while the run was in progress must still be there, once; {} "
        "({} row(s) committed by {})",
        detail, committed.size(), sender);
  };
  Connection connection;
  if (!opens(connection, spool, SQLITE_OPEN_READONLY))
    return broken(fmt::format("{} is gone or empty", spool.string()));
  sqlite3_stmt* select = nullptr;
  std::map<std::string, int> seen;
  if (sqlite3_prepare_v2(connection.db,
                         "SELECT body FROM messages WHERE from_id = ?", -1,
                         &select, nullptr) != SQLITE_OK) {
    return broken(fmt::format("the spool cannot be read: {}",
                              sqlite3_errmsg(connection.db)));
  }
  sqlite3_bind_text(select, 1, sender.data(), static_cast<int>(sender.size()),
                    SQLITE_TRANSIENT);
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* text =
        reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    ++seen[text != nullptr ? std::string(text) : std::string()];
  }
  sqlite3_finalize(select);
  if (stepped != SQLITE_DONE) {
    return broken(fmt::format("the spool cannot be read: {}",
                              sqlite3_errmsg(connection.db)));
  }
  std::size_t missing = 0;
  std::optional<std::string> first_missing;
  for (const std::string& body : committed) {
    const int count = seen.contains(body) ? seen.at(body) : 0;
    if (count > 1) {
      return broken(
          fmt::format("{} shows {} times", harness::quoted(body), count));
    }
    if (count == 0) {
      ++missing;
      if (!first_missing) first_missing = body;
    }
  }
  if (missing == 0) return std::nullopt;
  return broken(fmt::format("{} of them are missing, the first {}", missing,
                            harness::quoted(*first_missing)));
}

}  // namespace version_changelog::contract
