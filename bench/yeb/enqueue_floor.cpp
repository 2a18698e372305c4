// The floor for yeb's announcing path: the least a program can do to queue
// one message durably and record the version. It opens a spool that does
// not exist yet, creates the messages table and inserts one row in one
// immediate transaction with synchronous writes EXTRA (FULL leaves the
// journal's removal, which commits, unflushed: a power loss may undo the
// commit), then replaces the sentinel through a flushed temporary file, a
// rename and a flushed folder.
//
//   enqueue_floor <spool.db> <sentinel>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kBody =
    "<vor-version-changelog>...</vor-version-changelog>";
constexpr std::string_view kRecord = R"({"version":"1.10.10"})";

bool enqueue(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);
  bool ok =
      sqlite3_exec(db,
                   "PRAGMA synchronous = EXTRA; BEGIN IMMEDIATE;"
                   "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY "
                   "KEY AUTOINCREMENT, from_id TEXT NOT NULL, body TEXT NOT "
                   "NULL, created_at TEXT NOT NULL DEFAULT "
                   "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))",
                   nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO messages (from_id, body) "
                                "VALUES ('version-change', ?1)",
                                -1, &insert, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_text(insert, 1, kBody.data(),
                               static_cast<int>(kBody.size()),
                               SQLITE_STATIC) == SQLITE_OK;
  ok = ok && sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

bool record(const std::string& path) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, kRecord.data(), kRecord.size()) ==
                static_cast<ssize_t>(kRecord.size()) &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  const std::string folder = path.substr(0, path.find_last_of('/') + 1) + ".";
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ok = ok && folder_fd >= 0 && ::fsync(folder_fd) == 0;
  if (folder_fd >= 0) ::close(folder_fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: enqueue_floor <spool.db> <sentinel>\n", stderr);
    return 2;
  }
  return enqueue(argv[1]) && record(argv[2]) ? 0 : 1;
}
