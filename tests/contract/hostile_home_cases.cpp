// File: tests/contract/hostile_home_cases.cpp
//
// The cases of hostile_home_cases.hpp. Each builds the smallest sandbox
// that shows its fault and states what it assumes of any yeb beyond the
// fixed contract.

#include "hostile_home_cases.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "contract_runs.hpp"
#include "harness/case.hpp"
#include "harness/text.hpp"
#include "sandbox.hpp"
#include "spool.hpp"
#include "yeb_command.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

void check_exit_zero(const CapturedOutput& output, std::string_view run) {
  harness::check(output.status.success(),
                 fmt::format("hook-idle must exit 0 ({}); got {} stderr={}",
                             run, output.status.diagnostic(),
                             output_text(output.stderr_bytes)));
}

// The news of an upgrade 1.10.9 -> 1.10.10 is still owed: no row, and the
// old record byte for byte.
void check_news_owed(const fs::path& home, std::string_view before,
                     std::string_view run) {
  harness::check_eq(count_version_change_rows(home, kSelfPerch),
                    std::int64_t{0},
                    fmt::format("{}: nothing may be announced", run));
  harness::check(read_sentinel(home) == before,
                 fmt::format("{}: the sentinel must keep its record {}; it is "
                             "{}",
                             run, harness::quoted(before),
                             describe_path(sentinel_path(home))));
}

void make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    harness::fail_step("cannot make the FIFO " + path.string(),
                       std::strerror(errno));
  }
}

void remove_path(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error)
    harness::fail_step("cannot remove " + path.string(), error.message());
}

}  // namespace

// Assumes: yeb never creates or writes a file through a symbolic link that
// stands as a perch's spool.db (dangling or not); an upgrade it could not
// queue stays owed.
void linked_spool_is_never_written_through() {
  struct Row {
    std::string_view what;
    bool outside_exists;
  };
  constexpr std::array kRows{
      Row{.what = "spool.db links to an empty file elsewhere",
          .outside_exists = true},
      Row{.what = "spool.db is a dangling link", .outside_exists = false},
  };
  for (const Row& row : kRows) {
    auto lock = env_lock.take();
    const ScratchFolder home(kScratchPrefix);
    const ScratchFolder elsewhere(kScratchPrefix);
    const EnvGuard guard(home.path(), home.path(), "1.10.10");
    make_perch(home.path(), kSelfPerch);
    write_changelog(home.path());
    write_sentinel(home.path(), "1.10.9");
    const std::string before =
        harness::require(read_sentinel(home.path()), "sentinel before the run");
    const fs::path outside = elsewhere.path() / "outside.db";
    if (row.outside_exists) write_file(outside, "");
    fs::create_symlink(outside, spool_path(home.path(), kSelfPerch));

    const std::string run =
        fmt::format("upgrade 1.10.9 -> 1.10.10, {}", row.what);
    check_exit_zero(
        run_hook_idle(idle_command(home.path(), "1.10.10", kSession)), run);
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(outside, error));
    const std::uintmax_t size = exists ? fs::file_size(outside, error) : 0;
    harness::check(exists == row.outside_exists && size == 0,
                   fmt::format("{}: yeb wrote through the link; {} {}", run,
                               outside.string(),
                               exists ? fmt::format("now holds {} bytes", size)
                                      : std::string("does not exist")));
    harness::check(read_sentinel(home.path()) == before,
                   fmt::format("{}: nothing was queued, so the sentinel must "
                               "keep {}; it is {}",
                               run, harness::quoted(before),
                               describe_path(sentinel_path(home.path()))));
  }
}

// Assumes: a sentinel that exists but cannot be read (a FIFO, a folder)
// holds an unknown record: yeb leaves it in place and announces nothing;
// once it reads again, the upgrade it records is announced.
void unreadable_sentinel_keeps_the_news() {
  struct Row {
    std::string_view what;
    bool folder;
  };
  // The folder first: a yeb that writes its record over what it cannot
  // read fails there, before it could block on opening the FIFO for
  // writing.
  constexpr std::array kRows{
      Row{.what = "the sentinel is a folder", .folder = true},
      Row{.what = "the sentinel is a FIFO", .folder = false},
  };
  for (const Row& row : kRows) {
    auto lock = env_lock.take();
    const ScratchFolder home(kScratchPrefix);
    const EnvGuard guard(home.path(), home.path(), "1.10.10");
    make_perch(home.path(), kSelfPerch);
    write_changelog(home.path());
    const fs::path sentinel = sentinel_path(home.path());
    if (row.folder) {
      fs::create_directory(sentinel);
    } else {
      make_fifo(sentinel);
    }

    const std::string run = fmt::format("hook-idle at 1.10.10, {}", row.what);
    check_exit_zero(
        run_hook_idle(idle_command(home.path(), "1.10.10", kSession)), run);
    harness::check_eq(count_version_change_rows(home.path(), kSelfPerch),
                      std::int64_t{0},
                      fmt::format("{}: nothing may be announced", run));
    struct stat info {};
    const bool kept =
        ::lstat(sentinel.c_str(), &info) == 0 &&
        (row.folder ? S_ISDIR(info.st_mode) : S_ISFIFO(info.st_mode));
    harness::check(kept, fmt::format("{}: what it records is unknown, so it "
                                     "must stay; the path now holds {}",
                                     run, describe_path(sentinel)));

    remove_path(sentinel);
    write_sentinel(home.path(), "1.10.9");
    const std::string later = fmt::format(
        "the run after ({}) with 1.10.9 "
        "recorded",
        row.what);
    check_exit_zero(
        run_hook_idle(idle_command(home.path(), "1.10.10", kSession)), later);
    harness::check_eq(count_version_change_rows(home.path(), kSelfPerch),
                      std::int64_t{1},
                      fmt::format("{}: the upgrade must be announced", later));
  }
}

// Assumes: yeb reads the payload up to the end of its JSON object, not up
// to the end of input, and ends within seconds while the host keeps its
// end of the pipe open.
void payload_on_a_pipe_left_open_ends_the_run() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");
  const fs::path fifo = home.path() / "payload.fifo";
  make_fifo(fifo);
  // Opened for reading and writing, so opening waits for no reader, and the
  // pipe has a writer until the case ends.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (writer < 0)
    harness::fail_step("cannot open the FIFO", std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{writer};
  const std::string payload = session_payload(kSession);
  if (::write(writer, payload.data(), payload.size()) !=
      static_cast<ssize_t>(payload.size())) {
    harness::fail_step("cannot write the payload", std::strerror(errno));
  }

  Command run = idle_command(home.path(), "1.10.10", kSession);
  run.stdin_from(fifo);
  constexpr std::string_view kRun =
      "upgrade 1.10.9 -> 1.10.10, the payload's pipe left open";
  check_exit_zero(run_hook_idle(run), kRun);
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch),
                    std::int64_t{1},
                    fmt::format("{}: the upgrade must be announced", kRun));
}

// Assumes: when yeb reports trouble with a perch whose folder name holds
// control characters (here: its spool.db is a folder), standard error gets
// them escaped, never raw: no byte below 0x20 but line ends, and no DEL.
void control_characters_never_reach_stderr_raw() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  const std::string perch = "evil\x1b]0;owned\x07\x1b[2J";
  make_perch(home.path(), perch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");
  const std::string before =
      harness::require(read_sentinel(home.path()), "sentinel before the run");
  std::error_code error;
  fs::create_directory(spool_path(home.path(), perch), error);
  if (error)
    harness::fail_step("cannot make the spool folder", error.message());

  const CapturedOutput output =
      run_hook_idle(idle_command(home.path(), "1.10.10", kSession));
  constexpr std::string_view kRun =
      "upgrade 1.10.9 -> 1.10.10 to a perch named with ESC and BEL, its "
      "spool.db a folder";
  check_exit_zero(output, kRun);
  const std::string_view err(output.stderr_bytes);
  const auto raw = std::find_if(err.begin(), err.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7f;
  });
  harness::check(
      raw == err.end(),
      fmt::format("{}: standard error holds the raw control "
                  "character {:#04x}; got {}",
                  kRun, raw == err.end() ? 0 : static_cast<unsigned char>(*raw),
                  harness::quoted(err)));
  check_news_owed(home.path(), before, kRun);
}

}  // namespace version_changelog::contract
