// hook-idle end to end: the yeb program built beside the tests, run in a
// scratch folder that is both data home and plugin root.

#include "yeb/hook_idle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/spool.hpp"

namespace yeb::test {
namespace {

// The session id is the one lay_upgrade gives "test-yeb", so a run with this payload finds that
// perch.
constexpr std::string_view kPayload = R"({"session_id":"test-session"})";
// 1.10.9 is older than 1.10.10 only when the parts are compared as numbers. As text, "1.10.9"
// sorts after "1.10.10" because '9' is greater than '1', so a comparison of strings would see no
// upgrade here.
constexpr std::string_view kOldRecord = R"({"version":"1.10.9"})";
// What a run at 1.10.10 leaves behind, compared byte for byte, so spacing and key order count as
// well as the version.
constexpr std::string_view kCurrentRecord = R"({"version":"1.10.10"})";

using Path = std::filesystem::path;

// An upgrade from 1.10.9 to 1.10.10 waiting to be announced to "test-yeb".
void lay_upgrade(const Path& home) {
  // The perch is in "listen" mode, so a run that ends without an announcement does not go on to
  // mark a companion.
  make_perch(home, "test-yeb", "listen", "test-session");
  write_text(home / "CHANGELOG.md", kSixEntryChangelog);
  write_text(sentinel_path(home), kOldRecord);
}

// A sentinel that cannot be read becomes a placeholder text that equals no record, so the
// comparison fails and shows why instead of the helper failing on an empty optional.
std::string sentinel_text(const Path& home) {
  return read_text(sentinel_path(home)).value_or("<no sentinel>");
}

// symlink_status looks at the entry itself, not at what it points to, so a dangling link counts as
// present. The error_code overload keeps a failed lookup from throwing.
bool exists_at(const Path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Counts newlines, not lines: "a\nb" gives 1 although its second line is unfinished. Callers that
// want exactly one whole line therefore also check that the text ends in a newline.
std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Exit status 0 alone proves little, because the hook exits 0 on trouble too. The empty standard
// error is what tells a clean run from one that gave up with a message.
void check_silent(const YebRun& run, const std::string& what) {
  check_exit(run, 0, what);
  harness::check_eq(run.out, std::string_view(), what + ": stdout");
  harness::check_eq(run.err, std::string_view(), what + ": stderr");
}

// Exit 0, nothing on standard output, one line on standard error holding
// `piece`.
void check_one_line(const YebRun& run, const std::string& what,
                    std::string_view piece) {
  check_exit(run, 0, what);
  harness::check_eq(run.out, std::string_view(), what + ": stdout");
  // Both halves are needed: "a\nb" has one newline but an unfinished second line, and "a\nb\n"
  // ends properly but counts 2. Empty output fails both.
  harness::check(run.err.ends_with('\n') && line_count(run.err) == 1,
                 what + ": expected one stderr line; got: " + run.err);
  harness::check(
      run.err.find(piece) != std::string::npos,
      what + ": stderr lacks " + std::string(piece) + "; got: " + run.err);
}

// The news is still owed: nothing queued, the old record in place.
void check_news_kept(const Path& home, const std::string& what) {
  // The two checks belong together. A queued message beside the old record would be announced
  // again by the next run, and a new record without a message would lose the news.
  harness::check_eq(spool_bodies(home, "test-yeb", kVersionChangeSender).size(),
                    std::size_t{0}, what + ": version-change rows");
  harness::check_eq(sentinel_text(home), kOldRecord, what + ": sentinel");
}

void change_mode(const Path& path, mode_t mode) {
  // chmod sets exactly the given bits, whereas a mode passed at creation would first be cut down
  // by the umask. That matters for modes such as 0777.
  if (::chmod(path.c_str(), mode) != 0) {
    harness::fail_step("chmod " + path.string(), std::strerror(errno));
  }
}

// Whether this test may hand files to another user: only root may.
bool can_give_away_files() { return ::geteuid() == 0; }

// Used as both user and group id. It has to differ from the id the tests run under, which holds
// because give_away is reached only when the effective user is root.
constexpr uid_t kOtherUser = 65534;

void give_away(const Path& path) {
  // lchown changes the entry itself even if it is a link, and does not descend: a folder given
  // away keeps its contents under the running user.
  if (::lchown(path.c_str(), kOtherUser, kOtherUser) != 0) {
    harness::fail_step("chown " + path.string(), std::strerror(errno));
  }
}

}  // namespace

// Each row lays a complete upgrade and then trips one guard of run_hook_idle. Because the news is
// waiting, a guard that let the run through would show up as a spool or a changed sentinel;
// without it, silence would prove nothing.
void hook_idle_guards_leave_everything_untouched() {
  struct Row {
    std::string_view name;
    bool perch;
    std::string_view payload;
    std::optional<std::string> echo_commune;
  };
  // The "not json" row shows the order of the guards: a parse error would put a line on standard
  // error, so silence means the commune check came before the payload was looked at.
  const Row rows[] = {
      {"inside echo commune", true, kPayload, "1"},
      {"inside echo commune, before reading input", true, "not json", "1"},
      {"stop hook active", true,
       R"({"session_id":"test-session","stop_hook_active":true})",
       std::nullopt},
      {"no perch, empty payload", false, "{}", std::nullopt},
      {"perch, payload without session", true, "{}", std::nullopt},
      {"perch of another session", true, R"({"session_id":"other"})",
       std::nullopt},
      {"session id shaped like a path", true, R"({"session_id":"../test-yeb"})",
       std::nullopt},
  };
  for (const Row& row : rows) {
    const ScratchFolder home;
    lay_upgrade(home.path());
    // The upgrade is laid first and the perches are then taken away, so the old sentinel is still
    // there for the last check of the row.
    if (!row.perch) std::filesystem::remove_all(home.path() / "yebery");
    Overlay overlay = sandbox_overlay(home.path());
    if (row.echo_commune)
      overlay.emplace_back("YEB_ECHO_COMMUNE", row.echo_commune);

    const YebRun run = run_yeb({"hook-idle"}, overlay, row.payload);
    const std::string what(row.name);
    check_silent(run, what);
    // The spool path is checked directly, since an empty spool would also count as a trace of a
    // run that should have stopped earlier.
    harness::check(!exists_at(home.path() / "yebery" / "test-yeb" / "spool.db"),
                   what + ": a spool was created");
    harness::check_eq(sentinel_text(home.path()), kOldRecord,
                      what + ": sentinel");
  }
}

// Covers the outcomes of the switch in run_hook_idle: missing and malformed records are replaced
// in silence, equal and newer ones are kept, and only an older one queues a message.
void hook_idle_sentinel_state_decides_between_silence_and_announcement() {
  struct Row {
    std::string_view name;
    // nullopt means that no sentinel exists when the run starts, as on a first install.
    std::optional<std::string_view> before;
    std::string_view after;
    std::optional<std::string_view> step_piece;  // nullopt: nothing queued
  };
  // The same version as the running one in different bytes: a space after the colon and a newline
  // at the end. If the run rewrote an equal record, the text would come back as kCurrentRecord and
  // the comparison would fail.
  const std::string_view spaced_equal = "{\"version\": \"1.10.10\"}\n";
  // The step counts follow from the records: from 1.10.9 to 1.10.10 is one step, and from 1.10.5
  // the steps are 1.10.6, 1.10.7, 1.10.8, 1.10.9 and 1.10.10, which makes five.
  const Row rows[] = {
      {"first install", std::nullopt, kCurrentRecord, std::nullopt},
      {"not JSON", "not-json-at-all-just-garbage", kCurrentRecord,
       std::nullopt},
      {"not a version", "{\"version\":\"$(echo pwned)\"}", kCurrentRecord,
       std::nullopt},
      {"equal, left byte for byte", spaced_equal, spaced_equal, std::nullopt},
      {"newer record (an older version runs), kept", R"({"version":"1.11.0"})",
       R"({"version":"1.11.0"})", std::nullopt},
      {"one step", kOldRecord, kCurrentRecord, "<step_count>1</step_count>"},
      {"five steps", R"({"version":"1.10.5"})", kCurrentRecord,
       "<step_count>5</step_count>"},
  };
  for (const Row& row : rows) {
    const ScratchFolder home;
    lay_upgrade(home.path());
    if (row.before) {
      write_text(sentinel_path(home.path()), *row.before);
    } else {
      std::filesystem::remove(sentinel_path(home.path()));
    }

    const YebRun run =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    const std::string what(row.name);
    check_silent(run, what);
    harness::check_eq(sentinel_text(home.path()), row.after,
                      what + ": sentinel");
    const auto bodies =
        spool_bodies(home.path(), "test-yeb", kVersionChangeSender);
    // The u suffixes are needed: braces forbid narrowing, and a choice made at run time between
    // the ints 1 and 0 would not convert to std::size_t, while unsigned values do.
    harness::check_eq(bodies.size(), std::size_t{row.step_piece ? 1u : 0u},
                      what + ": version-change rows");
    if (row.step_piece) {
      harness::check(bodies[0].find(*row.step_piece) != std::string::npos,
                     what + ": step count; got: " + bodies[0]);
    }
  }
}

// The expected texts are built from built_version(), so the case holds across releases as long as
// the built-in version is newer than the 0.0.1 recorded here.
void hook_idle_without_override_runs_at_the_built_in_version() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  write_text(sentinel_path(home.path()), R"({"version":"0.0.1"})");
  Overlay overlay = sandbox_overlay(home.path());
  // nullopt stands for no value at all, which is different from setting the variable to an empty
  // string. The run then has to fall back on the version compiled into the program.
  overlay.emplace_back("VOR_OVERRIDE_PKG_VERSION", std::nullopt);

  const YebRun run = run_yeb({"hook-idle"}, overlay, kPayload);
  check_silent(run, "built-in version");
  const auto bodies =
      spool_bodies(home.path(), "test-yeb", kVersionChangeSender);
  harness::check_eq(bodies.size(), std::size_t{1}, "version-change rows");
  const std::string expected =
      "<new>" + std::string(built_version()) + "</new>";
  harness::check(bodies[0].find(expected) != std::string::npos,
                 "expected " + expected + "; got: " + bodies[0]);
  harness::check_eq(sentinel_text(home.path()),
                    sentinel_record(built_version()), "sentinel");
}

// In run_hook_idle the older case returns straight from announce, so start_echo_commune_if_live is
// not reached. The perch here is live and has a companion, so a run that went on would leave a
// marker.
void hook_idle_announcement_ends_before_the_echo_commune_step() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  make_perch(home.path(), "test-live", "live", "test-session-live");
  make_perch(home.path(), "test-live-psyche", "psyche", "test-session-psyche");

  const YebRun run = run_yeb({"hook-idle"}, sandbox_overlay(home.path()),
                             R"({"session_id":"test-session-live"})");
  check_silent(run, "announcing for a live perch");
  // The session belongs to "test-live", so the message must go to that perch and not to
  // "test-yeb", which lay_upgrade made as well.
  harness::check_eq(
      spool_bodies(home.path(), "test-live", kVersionChangeSender).size(),
      std::size_t{1}, "rows in the live perch's spool");
  for (const std::string_view id : {"test-yeb", "test-live-psyche"}) {
    harness::check(!exists_at(home.path() / "yebery" / id / "spool.db"),
                   "spool created for " + std::string(id));
  }
  // All three perches are checked, because a marker in the wrong folder would be as much a sign of
  // the skipped step as one in the companion's.
  for (const std::string_view id :
       {"test-yeb", "test-live", "test-live-psyche"}) {
    harness::check(!exists_at(home.path() / "yebery" / id / ".more-done"),
                   "echo-commune marker in " + std::string(id));
  }
  harness::check_eq(sentinel_text(home.path()), kCurrentRecord, "sentinel");
}

// The counterpart of the case above: with nothing to announce, the run leaves the switch and
// reaches the echo-commune step.
void hook_idle_silent_run_starts_a_live_companion_only() {
  struct Row {
    std::string_view name;
    std::string_view mode;
    bool companion;
    bool marked;
  };
  // The first row has all that a start needs. Each of the others takes away one condition, the
  // live mode or the companion, so a marker there would show which condition was ignored.
  static constexpr Row kRows[] = {
      {"live with companion", "live", true, true},
      {"listening perch", "listen", true, false},
      {"live without companion", "live", false, false},
  };
  for (const Row& row : kRows) {
    const ScratchFolder home;
    make_perch(home.path(), "agent", row.mode, "s");
    if (row.companion) make_perch(home.path(), "agent-psyche", "psyche", "p");
    // An equal record keeps the run out of announce, which would return before the step under
    // test.
    write_text(sentinel_path(home.path()), kCurrentRecord);

    const YebRun run = run_yeb({"hook-idle"}, sandbox_overlay(home.path()),
                               R"({"session_id":"s"})");
    const std::string what(row.name);
    check_silent(run, what);
    harness::check_eq(
        exists_at(home.path() / "yebery" / "agent-psyche" / ".more-done"),
        row.marked, what + ": companion marker");
    harness::check(!exists_at(home.path() / "yebery" / "agent" / ".more-done"),
                   what + ": marker in the live perch itself");
  }
}

// Each row breaks one thing in an otherwise complete upgrade. Most troubles stop the run before
// anything is queued; a bad changelog only costs the block its details, so that row still expects
// a message.
void hook_idle_trouble_is_one_stderr_line_and_exit_zero() {
  struct Row {
    std::string_view name;
    // Called after the upgrade is laid and before the run starts, so it can change both the files
    // and the environment. A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(const Path& home, Overlay& overlay);
    // Owned rather than a view, because one row builds its 5 MiB payload on the spot and a view of
    // that temporary would dangle.
    std::string payload;
    bool announced;  // the block is still queued despite the trouble
  };
  const std::string payload(kPayload);
  const Row rows[] = {
      {"payload not JSON", [](const Path&, Overlay&) {},
       "{\"session_id\":", false},
      {"payload not an object", [](const Path&, Overlay&) {}, "[1]", false},
      {"payload too large", [](const Path&, Overlay&) {},
       std::string(5 * 1024 * 1024, ' '), false},
      {"running version not semver",
       [](const Path&, Overlay& overlay) {
         // The override is present but does not parse as a version. run_hook_idle stops at that
         // point, before it takes the lock or reads the sentinel.
         overlay.emplace_back("VOR_OVERRIDE_PKG_VERSION", "banana");
       },
       payload, false},
      {"sentinel is a folder",
       [](const Path& home, Overlay&) {
         // The file has to go first, since a folder cannot be created where a file stands.
         std::filesystem::remove(sentinel_path(home));
         std::filesystem::create_directory(sentinel_path(home));
       },
       payload, false},
      {"spool is a folder",
       [](const Path& home, Overlay&) {
         // The failure comes late here: announce has already staged the new record when queueing
         // fails, and then discards it, so the old record stays.
         std::filesystem::create_directory(home / "yebery" / "test-yeb" /
                                           "spool.db");
       },
       payload, false},
      {"data home is a file",
       [](const Path& home, Overlay& overlay) {
         // The path exists but is a file, so it cannot serve as a data home.
         overlay.emplace_back("VOR_HOME", (home / "CHANGELOG.md").string());
       },
       payload, false},
      {"changelog is a folder",
       [](const Path& home, Overlay&) {
         // changelog_text turns the failed read into a warning and returns an empty text, so the
         // announcement goes ahead and the warning is the one line on standard error.
         std::filesystem::remove(home / "CHANGELOG.md");
         std::filesystem::create_directory(home / "CHANGELOG.md");
       },
       payload, true},
  };
  for (const Row& row : rows) {
    const ScratchFolder home;
    lay_upgrade(home.path());
    Overlay overlay = sandbox_overlay(home.path());
    row.spoil(home.path(), overlay);

    const YebRun run = run_yeb({"hook-idle"}, overlay, row.payload);
    const std::string what(row.name);
    check_exit(run, 0, what);
    harness::check_eq(run.out, std::string_view(), what + ": stdout");
    // The size check rules out a lone newline, which would pass the other two conditions without
    // saying anything.
    harness::check(run.err.size() > 1 && run.err.ends_with('\n') &&
                       line_count(run.err) == 1,
                   what + ": expected one stderr line; got: " + run.err);
    harness::check_eq(
        spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
        std::size_t{row.announced ? 1u : 0u}, what + ": version-change rows");
  }
}

// A writer that never stops must not keep the hook reading forever.
void hook_idle_endless_input_is_cut_off() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  // /dev/zero never reaches an end of file and never delivers a complete JSON object, so only the
  // limit given to read_payload can end the reading.
  YebProcess process({"hook-idle"}, sandbox_overlay(home.path()), "/dev/zero");
  const YebRun run = process.wait();
  check_exit(run, 0, "endless input");
  harness::check_eq(line_count(run.err), std::size_t{1},
                    "one stderr line; got: " + run.err);
  // The payload is read before the data home is even looked up, so a run that fails there cannot
  // have touched the record.
  harness::check_eq(sentinel_text(home.path()), kOldRecord, "sentinel");
}

// Two runs race for one upgrade. The first to get the data home's lock announces 1.10.10 and
// records it; the other waits, then reads an equal record and ends quietly. Without the lock both
// could read 1.10.9 and queue the same news twice.
void hook_idle_concurrent_runs_on_one_spool_both_succeed() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  const Path input = home.path() / "payload.json";
  write_text(input, kPayload);
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    // Only the sentinel is reset between rounds. The spool keeps its rows, so after five rounds it
    // must hold five: ten would mean that every round announced twice.
    write_text(sentinel_path(home.path()), kOldRecord);
    YebProcess first({"hook-idle"}, sandbox_overlay(home.path()), input);
    YebProcess second({"hook-idle"}, sandbox_overlay(home.path()), input);
    // Both processes are started before either is waited for; waiting for the first in between
    // would leave nothing to race.
    const YebRun runs[] = {first.wait(), second.wait()};
    // Silence also shows that the second run got the lock in time, since giving up on it would
    // print an error.
    for (const YebRun& run : runs) check_silent(run, "concurrent run");
    harness::check_eq(sentinel_text(home.path()), kCurrentRecord, "sentinel");
  }
  // The runs serialise on the home, so each transition is announced once.
  const auto rows =
      spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size();
  harness::check_eq(rows, std::size_t{kRounds},
                    "one version-change row per round");
}

// Something is at the sentinel but cannot be read: what it records is
// unknown, so it is kept, nothing is announced, and one line says why. A
// later run that can read it announces.
void hook_idle_unreadable_sentinel_is_kept_and_the_news_owed() {
  struct Row {
    std::string_view name;
    void (*spoil)(const Path& sentinel);
    std::string_view piece;
  };
  // The kinds differ in how a careless read would go wrong: opening a FIFO for reading blocks
  // until a writer comes, and reading /dev/zero never ends. The last row is a valid old record
  // padded with spaces, so nothing but its size stands in the way; at 20 bytes of record plus
  // kMaxSentinelBytes of padding it is 20 bytes over the limit.
  const Row rows[] = {
      {"a folder",
       [](const Path& sentinel) {
         std::filesystem::create_directory(sentinel);
       },
       "not a regular file"},
      {"a FIFO",
       [](const Path& sentinel) {
         if (::mkfifo(sentinel.c_str(), 0600) != 0) {
           harness::fail_step("mkfifo", std::strerror(errno));
         }
       },
       "not a regular file"},
      {"a link to a device",
       [](const Path& sentinel) {
         std::filesystem::create_symlink("/dev/zero", sentinel);
       },
       "not a regular file"},
      {"past the read limit",
       [](const Path& sentinel) {
         write_text(sentinel, std::string(kOldRecord) +
                                  std::string(kMaxSentinelBytes, ' '));
       },
       "larger than"},
  };
  for (const Row& row : rows) {
    const std::string what(row.name);
    const ScratchFolder home;
    lay_upgrade(home.path());
    const Path sentinel = sentinel_path(home.path());
    std::filesystem::remove(sentinel);
    row.spoil(sentinel);

    const YebRun run =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    // "unknown" comes from the message run_hook_idle adds for an unreadable sentinel, while the
    // row's own piece comes from the reason that read_sentinel reports.
    check_one_line(run, what, "unknown");
    harness::check(run.err.find(row.piece) != std::string::npos,
                   what + ": stderr lacks the reason; got: " + run.err);
    harness::check_eq(
        spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
        std::size_t{0}, what + ": version-change rows");
    // Tests the entry itself, so for the device link it is the link that must still be there.
    harness::check(exists_at(sentinel), what + ": the sentinel was removed");
    harness::check(!std::filesystem::is_regular_file(sentinel) ||
                       std::filesystem::file_size(sentinel) > kOldRecord.size(),
                   what + ": the sentinel was rewritten");

    // Removes the link and not its target. This has to come before the write, which would
    // otherwise go into the device, or fail on the folder.
    std::filesystem::remove(sentinel);
    write_text(sentinel, kOldRecord);
    const YebRun later =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    // Shows that the refused run left nothing behind that blocks or doubles the news: one message
    // now, in silence.
    check_silent(later, what + ", then readable");
    harness::check_eq(
        spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
        std::size_t{1}, what + ", then readable: version-change rows");
  }
}

// A spool.db or yebery/ that is a symbolic link is never followed: nothing
// is created or written where it points, the news stays owed, one line.
void hook_idle_never_follows_a_linked_spool_or_yebery() {
  struct Row {
    std::string_view name;
    //! Lays the link; the outside file it names is `outside`.
    void (*lay)(const Path& home, const Path& outside);
    std::string_view piece;
  };
  // The first row links to a genuine spool, so the refusal cannot be put down to bad contents. The
  // dangling row covers creation: opening through that link with permission to create would make a
  // file outside the home.
  const Row rows[] = {
      {"spool.db linked to an outside database",
       [](const Path& home, const Path& outside) {
         const Status made = enqueue_message(outside, "someone", "theirs");
         harness::check(made.ok(), made.error());
         std::filesystem::create_symlink(
             outside, home / "yebery" / "test-yeb" / "spool.db");
       },
       "symbolic link"},
      {"spool.db linked to an empty outside file",
       [](const Path& home, const Path& outside) {
         write_text(outside, "");
         std::filesystem::create_symlink(
             outside, home / "yebery" / "test-yeb" / "spool.db");
       },
       "symbolic link"},
      {"dangling spool.db link",
       [](const Path& home, const Path& outside) {
         std::filesystem::create_symlink(
             outside, home / "yebery" / "test-yeb" / "spool.db");
       },
       "symbolic link"},
      {"yebery/ linked to an outside folder",
       [](const Path& home, const Path& outside) {
         // The real folder is moved out and linked back, so every perch is still reachable under
         // its old path and only the link itself gives a reason to refuse. rename works only
         // within one file system, so both scratch folders must be on the same one.
         std::filesystem::rename(home / "yebery", outside);
         std::filesystem::create_directory_symlink(outside, home / "yebery");
       },
       "symbolic link"},
  };
  for (const Row& row : rows) {
    const std::string what(row.name);
    const ScratchFolder home;
    const ScratchFolder elsewhere;
    lay_upgrade(home.path());
    const Path outside = elsewhere.path() / "outside";
    row.lay(home.path(), outside);
    // Empty when nothing exists at the path, as in the dangling row. The later comparison then
    // demands that it is still empty, which catches a file created through the link.
    const auto before = read_text(outside);
    // Taken before the run, so that what the run does cannot change which check applies.
    const bool folder = std::filesystem::is_directory(outside);

    const YebRun run =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    check_one_line(run, what, row.piece);
    harness::check_eq(sentinel_text(home.path()), kOldRecord,
                      what + ": sentinel");
    if (folder) {
      harness::check(!exists_at(outside / "test-yeb" / "spool.db"),
                     what + ": a spool was created outside");
    } else {
      harness::check(read_text(outside) == before,
                     what + ": the outside file was created or changed");
    }
  }
}

// Perches, yebery/ and the data home that another user owns or may write
// are not used: a perch planted for the victim's session is passed over
// (one line) and the real one gets the news; an untrusted yebery/ or home
// ends the run with one line and the news kept.
void hook_idle_trusts_only_folders_of_the_running_user() {
  struct Row {
    std::string_view name;
    bool needs_root;
    void (*spoil)(const Path& home, const Path& outside);
    std::string_view piece;
    bool announced;  // to the real perch, test-yeb
  };
  // The planted perches carry the victim's session id and names that sort before "test-yeb", so a
  // search in name order meets them first and must go on to the real one.
  const Row rows[] = {
      {"perch of another user, sorting first, spool linked outside", true,
       [](const Path& home, const Path& outside) {
         make_perch(home, "a-planted", "listen", "test-session");
         // The target does not exist, so a run that used this perch and followed the link would
         // create it; the check on `outside` below would then fail.
         std::filesystem::create_symlink(
             outside, home / "yebery" / "a-planted" / "spool.db");
         give_away(home / "yebery" / "a-planted");
       },
       "owned by user id", true},
      {"perch writable by others, sorting first", false,
       [](const Path& home, const Path&) {
         make_perch(home, "a-open", "listen", "test-session");
         change_mode(home / "yebery" / "a-open", 0777);
       },
       "writable by other users", true},
      {"yebery/ writable by others", false,
       [](const Path& home, const Path&) {
         // The sticky bit keeps users from removing each other's entries, but anyone can still add
         // one, so the folder has to be refused all the same.
         change_mode(home / "yebery", 01777);
       },
       "writable by other users", false},
      {"yebery/ of another user", true,
       [](const Path& home, const Path&) { give_away(home / "yebery"); },
       "owned by user id", false},
      {"data home writable by others", false,
       [](const Path& home, const Path&) { change_mode(home, 0777); },
       "writable by other users", false},
  };
  for (const Row& row : rows) {
    const std::string what(row.name);
    // Without root these rows are skipped and not failed, so a run as an ordinary user covers only
    // the rows about permission bits.
    if (row.needs_root && !can_give_away_files()) continue;
    const ScratchFolder home;
    const ScratchFolder elsewhere;
    lay_upgrade(home.path());
    const Path outside = elsewhere.path() / "outside.db";
    row.spoil(home.path(), outside);

    const YebRun run =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    // Holds for both kinds of row: a perch passed over is reported as a warning beside a
    // successful announcement, an untrusted folder as the error that ends the run.
    check_one_line(run, what, row.piece);
    if (row.announced) {
      harness::check_eq(
          spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
          std::size_t{1}, what + ": version-change rows in the real perch");
      harness::check_eq(sentinel_text(home.path()), kCurrentRecord,
                        what + ": sentinel");
    } else {
      check_news_kept(home.path(), what);
    }
    harness::check(!exists_at(outside), what + ": a file was made outside");
    change_mode(home.path(), 0700);
  }
}

// A host may keep the pipe open after its payload; the hook ends with the
// payload's object all the same.
void hook_idle_ends_with_the_payload_on_a_pipe_left_open() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  // The FIFO serves as the child's standard input, and its name plays no part in what the hook
  // reads.
  const Path fifo = home.path() / "stdin";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    harness::fail_step("mkfifo", std::strerror(errno));
  }
  // Read and write: opening does not wait for a reader, and the pipe stays
  // open for writing until the case ends.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (writer < 0) harness::fail_step("open the FIFO", std::strerror(errno));
  // Declared after the scratch folder and before the process, so the descriptor is closed only
  // after the process object is gone. Until then the child gets no end of file.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{writer};
  const std::string payload = std::string(kPayload) + "\n";
  // The payload is far smaller than a pipe's buffer, so the write completes before any reader
  // exists. A short count is treated as a failure too, since half an object would make the child
  // wait for the rest.
  if (::write(writer, payload.data(), payload.size()) !=
      static_cast<ssize_t>(payload.size())) {
    harness::fail_step("write the payload", std::strerror(errno));
  }

  YebProcess process({"hook-idle"}, sandbox_overlay(home.path()), fifo,
                     std::chrono::seconds(20));
  const YebRun run = process.wait();
  check_silent(run, "payload on a pipe left open");
  harness::check_eq(
      spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
      std::size_t{1}, "version-change rows");
}

// Outside text in an error line (here a perch folder's name) reaches
// standard error with its control characters escaped.
void hook_idle_escapes_control_characters_on_stderr() {
  const ScratchFolder home;
  lay_upgrade(home.path());
  // Removes "test-yeb", which has the same session id, so the perch with the hostile name is the
  // only one the search can find.
  std::filesystem::remove_all(home.path() / "yebery");
  // Holds two terminal sequences: ESC ]0; up to BEL sets the window title, and ESC [2J clears the
  // screen. The hex escapes end where they should because ']', '[' and '\' are not hex digits.
  const std::string id = "evil\x1b]0;title\x07\x1b[2J";
  make_perch(home.path(), id, "listen", "test-session");
  // A folder in place of the spool makes queueing fail, which brings the path, and with it the
  // perch's name, into the error line.
  std::filesystem::create_directory(home.path() / "yebery" / id / "spool.db");

  const YebRun run =
      run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
  check_one_line(run, "perch name with control characters",
                 "evil\\x1b]0;title\\x07\\x1b[2J");
  // The last character is left out because it is the line's own newline, which is below 0x20 as
  // well.
  harness::check(std::none_of(run.err.begin(), run.err.end() - 1,
                              [](char c) {
                                // Without the cast, a platform with signed char would see bytes
                                // from 0x80 up as negative and take them for control characters.
                                return static_cast<unsigned char>(c) < 0x20 ||
                                       c == 0x7f;
                              }),
                 "a control character reached stderr: " + run.err);
}

namespace {

// A new case must be listed here at its place in name order; a function that is only defined above
// is not run. The name is written twice, as the function and as the text, and the two have to be
// kept alike by hand.
constexpr std::array kCases{
    harness::make_case<
        &hook_idle_announcement_ends_before_the_echo_commune_step>(
        "hook_idle_announcement_ends_before_the_echo_commune_step"),
    harness::make_case<&hook_idle_concurrent_runs_on_one_spool_both_succeed>(
        "hook_idle_concurrent_runs_on_one_spool_both_succeed"),
    harness::make_case<&hook_idle_endless_input_is_cut_off>(
        "hook_idle_endless_input_is_cut_off"),
    harness::make_case<&hook_idle_ends_with_the_payload_on_a_pipe_left_open>(
        "hook_idle_ends_with_the_payload_on_a_pipe_left_open"),
    harness::make_case<&hook_idle_escapes_control_characters_on_stderr>(
        "hook_idle_escapes_control_characters_on_stderr"),
    harness::make_case<&hook_idle_guards_leave_everything_untouched>(
        "hook_idle_guards_leave_everything_untouched"),
    harness::make_case<&hook_idle_never_follows_a_linked_spool_or_yebery>(
        "hook_idle_never_follows_a_linked_spool_or_yebery"),
    harness::make_case<
        &hook_idle_sentinel_state_decides_between_silence_and_announcement>(
        "hook_idle_sentinel_state_decides_between_silence_and_announcement"),
    harness::make_case<&hook_idle_silent_run_starts_a_live_companion_only>(
        "hook_idle_silent_run_starts_a_live_companion_only"),
    harness::make_case<&hook_idle_trouble_is_one_stderr_line_and_exit_zero>(
        "hook_idle_trouble_is_one_stderr_line_and_exit_zero"),
    harness::make_case<&hook_idle_trusts_only_folders_of_the_running_user>(
        "hook_idle_trusts_only_folders_of_the_running_user"),
    harness::make_case<
        &hook_idle_unreadable_sentinel_is_kept_and_the_news_owed>(
        "hook_idle_unreadable_sentinel_is_kept_and_the_news_owed"),
    harness::make_case<
        &hook_idle_without_override_runs_at_the_built_in_version>(
        "hook_idle_without_override_runs_at_the_built_in_version"),
};
// Turns an entry out of order into a build error.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span points into kCases, which lives as long as the program, so callers may keep it.
std::span<const harness::CaseDescriptor> hook_idle_cases() { return kCases; }

}  // namespace yeb::test
