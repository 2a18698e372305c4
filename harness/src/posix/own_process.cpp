/*
 * Supports restarting this program as a child and lets that child recover what its parent passed
 * along. The parent formats descriptor numbers and its process id into one environment entry, and
 * ChildEnvironment merges such entries into a filtered copy of the environment. In the child,
 * take_handed_down parses the entry and compares the id with its own parent's. File contents are
 * read by explicit offset, so descriptors shared between processes keep their position.
 */
#include "posix/own_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "posix/system_call.hpp"

extern char** environ;

namespace harness::detail {
namespace {

bool parse_number(std::string_view text, long& value) {
  // Eighteen digits fit a 64-bit long, so the multiplication below cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "FD,...,PID": whole numbers below 10^18, as a parent hands down
// descriptors and its own process id.
std::optional<std::vector<long>> parse_handed_down(std::string_view text) {
  std::vector<long> fields;
  for (;;) {
    const auto comma = text.find(',');
    long field = 0;
    // Without a comma, substr takes the whole rest: "7,9,4021" yields 7, 9 and 4021, while "7,"
    // fails on its empty last field.
    if (!parse_number(text.substr(0, comma), field)) return std::nullopt;
    fields.push_back(field);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (fields.size() < 2) return std::nullopt;
  return fields;
}

}  // namespace

std::string own_program() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "/proc/self/exe";
  std::string text(path.data(), static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends this suffix once the file is unlinked; the path is then useless, but the /proc
  // link still opens the program.
  if (text.ends_with(kDeleted)) return "/proc/self/exe";
  return text;
}

std::string read_file_from(int fd, off_t from) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size <= from) return {};
  std::string bytes(static_cast<std::size_t>(status.st_size - from), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retry_on_eintr([&] {
      return pread(fd, bytes.data() + done, bytes.size() - done,
                   from + static_cast<off_t>(done));
    });
    // An error, or a file that shrank since fstat, ends the read; what arrived so far is kept.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::string handed_down(std::string_view name, std::initializer_list<int> fds) {
  std::string text(name);
  text += '=';
  for (const int fd : fds) {
    text += std::to_string(fd);
    text += ',';
  }
  text += std::to_string(getpid());
  return text;
}

std::optional<std::vector<int>> take_handed_down(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  const auto fields = parse_handed_down(value);
  // Only after parsing, since `value` points into the environment.
  unsetenv(variable);
  if (!fields || static_cast<long>(getppid()) != fields->back()) {
    return std::nullopt;
  }
  std::vector<int> fds;
  fds.reserve(fields->size() - 1);
  for (std::size_t i = 0; i + 1 < fields->size(); ++i) {
    fds.push_back(static_cast<int>((*fields)[i]));
  }
  // Programs a case starts must not hold them open.
  for (const int fd : fds) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return std::nullopt;
  }
  return fds;
}

ChildEnvironment::ChildEnvironment(
    std::initializer_list<std::string_view> dropped,
    std::vector<std::string> added) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool keep = true;
    for (const std::string_view drop : dropped) keep = keep && name != drop;
    if (keep) entries_.emplace_back(text);
  }
  for (std::string& entry : added) entries_.push_back(std::move(entry));
  pointers_.reserve(entries_.size() + 1);
  // Taken once entries_ is complete: a later reallocation would move short strings and leave these
  // pointers dangling.
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace harness::detail
