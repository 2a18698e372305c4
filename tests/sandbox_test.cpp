// Tests of the sandbox: env_lock, EnvGuard, the scratch folder and the
// fixture files.

#include "sandbox.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fixture_cases.hpp"
#include "harness/case.hpp"
#include "test_support.hpp"

namespace version_changelog {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::read_file;
using testing::ScopedVariable;
using testing::variable;

namespace {

// Spelling a missing variable as "(unset)" keeps it apart from one set to an empty value, so a
// guard that restored "" instead of removing the variable would fail the comparison.
std::string shown(const char* name) {
  return variable(name).value_or("(unset)");
}

// Builds the expected info.json by hand, so the fixture's own writer is not used to check itself.
// The id goes in raw and must already be escaped for JSON. Doubled braces yield single ones, and
// the three literals join into one line with no line end. Both pid fields hold this test process's
// id.
std::string perch_record(std::string_view json_id, std::string_view mode,
                         std::string_view session_id, std::string_view state) {
  const auto pid = static_cast<unsigned>(::getpid());
  return fmt::format(
      R"({{"yeb_id":"{}","started":"2026-05-17 00:00:00 PDT","pid":{},)"
      R"("parent_pid":{},"mode":"{}","session_id":"{}","state":"{}",)"
      R"("project_history":[]}})",
      json_id, pid, pid, mode, session_id, state);
}

}  // namespace

// Each row gives the three variables one starting value, makes a guard over them, checks what the
// guard set, and checks the starting value again once the guard is gone.
void sandbox_env_guard_restores_each_variable() {
  struct Row {
    std::string_view name;
    std::optional<std::string> before;  // of all three variables
    // Without a value the variable must read "(unset)" inside the guard, even where it held "old"
    // before.
    std::optional<std::string_view> version_override;
    bool released_by_failure;
  };
  const Row rows[] = {
      {"unset before, override given", std::nullopt, "1.10.10", false},
      {"set before, override given", "old", "1.10.10", false},
      {"set before, no override", "old", std::nullopt, false},
      {"unset before, released by a failure", std::nullopt, std::nullopt, true},
      {"set before, released by a failure", "old", "1.10.10", true},
  };
  // Declared outside the loop, so it is released after every row's variables and guard are gone.
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    // These must come before the guard, whose constructor saves whatever it finds in the
    // environment.
    const ScopedVariable home(EnvGuard::kHome, row.before);
    const ScopedVariable root(EnvGuard::kPluginRoot, row.before);
    const ScopedVariable version(EnvGuard::kVersionOverride, row.before);
    // The guard lives inside the lambda so that it is released when the lambda is left, by return
    // or by failure, and the checks further down see the environment after it.
    const auto install_and_check = [&] {
      const EnvGuard guard("/sandbox/home", "/sandbox/root",
                           row.version_override);
      harness::check_eq(shown(EnvGuard::kHome), "/sandbox/home",
                        fmt::format("{}: VOR_HOME in the guard", row.name));
      harness::check_eq(
          shown(EnvGuard::kPluginRoot), "/sandbox/root",
          fmt::format("{}: CLAUDE_PLUGIN_ROOT in the guard", row.name));
      // In the row "set before, no override" this variable goes from "old" to "(unset)" here and
      // back to "old" after the guard.
      harness::check_eq(
          shown(EnvGuard::kVersionOverride),
          std::string(row.version_override.value_or("(unset)")),
          fmt::format("{}: VOR_OVERRIDE_PKG_VERSION in the guard", row.name));
      // Thrown while the guard is still in scope, so its destructor runs during unwinding.
      if (row.released_by_failure) harness::fail("case failed");
    };
    if (row.released_by_failure) {
      // A failing check inside would come out here instead of this one.
      harness::check_eq(
          std::string(failure_of(install_and_check).what()), "case failed",
          fmt::format("{}: the failure that releases the guard", row.name));
    } else {
      install_and_check();
    }
    const std::string before = row.before.value_or("(unset)");
    for (const char* name :
         {EnvGuard::kHome, EnvGuard::kPluginRoot, EnvGuard::kVersionOverride}) {
      harness::check_eq(shown(name), before,
                        fmt::format("{}: {} after the guard", row.name, name));
    }
  }
}

// The override is the last of the three changes, so both folder variables have already been
// changed when it is refused. The constructor then has to take them back itself.
void sandbox_env_guard_refused_change_fails_and_restores() {
  const auto lock = env_lock.take();
  // One variable starts set and the other unset, which exercises both ways of taking a change
  // back: writing the old value and removing the variable.
  const ScopedVariable home(EnvGuard::kHome, "old-home");
  const ScopedVariable root(EnvGuard::kPluginRoot, std::nullopt);
  const auto where = std::source_location::current();
  const auto failure = failure_of([&] {
    // The length 6 counts the NUL and the x after it. Without it the view would end at the NUL and
    // pass "1.10", a value that is accepted. With it, change_variable finds the NUL and returns
    // EINVAL, whose text is "Invalid argument".
    const EnvGuard guard("/sandbox", "/sandbox", std::string_view("1.10\0x", 6),
                         where);
  });
  harness::check_eq(
      std::string(failure.what()),
      "cannot set VOR_OVERRIDE_PKG_VERSION to " +
          harness::quoted(std::string_view("1.10\0x", 6)) +
          ": Invalid argument",
      "a refused change names the variable, the value and the error");
  harness::check_eq(failure.where().line(), where.line(),
                    "the failure is reported at the caller");
  harness::check_eq(shown(EnvGuard::kHome), "old-home",
                    "changes made before the refused one are taken back");
  harness::check_eq(shown(EnvGuard::kPluginRoot), "(unset)",
                    "changes made before the refused one are taken back");
}

void sandbox_env_lock_poisoned_only_by_its_holders_failure() {
  // A lock of its own, because poisoning is permanent and env_lock is shared by the whole process.
  EnvLock lock;
  { const auto holder = lock.take(); }
  HARNESS_ASSERT(!lock.poisoned());

  // Taken and released while an earlier failure unwinds: not this holder's
  // failure.
  struct TakesLockWhileUnwinding {
    EnvLock& lock;
    // One exception is in flight both when the lock is taken and when it is released. 1 > 1 is
    // false, so the lock stays unpoisoned.
    ~TakesLockWhileUnwinding() { const auto holder = lock.take(); }
  };
  static_cast<void>(failure_of([&] {
    // Must exist before the failure is thrown, since its destructor does the taking during
    // unwinding.
    const TakesLockWhileUnwinding taker{lock};
    harness::fail("earlier failure");
  }));
  HARNESS_ASSERT(!lock.poisoned());

  static_cast<void>(failure_of([&] {
    // No exception is in flight at taking and one is at release. 1 > 0 holds, so this holder
    // poisons the lock.
    const auto holder = lock.take();
    harness::fail("holder fails");
  }));
  HARNESS_ASSERT(lock.poisoned());

  // A poisoned lock is granted all the same, to another thread too.
  std::thread([&] { const auto holder = lock.take(); }).join();
  { const auto holder = lock.take(); }
  // The two holders since then ended without a failure, yet the flag stays set: release stores
  // true and has no path that clears it.
  HARNESS_ASSERT(lock.poisoned());
}

// Covers two things at once: moving a holder hands over the duty to release, and a second taker
// stays blocked until the final holder is gone.
void sandbox_env_lock_holds_off_a_second_taker_until_released() {
  EnvLock lock;
  // Declared after the lock so that it is destroyed first; a holder's destructor calls into its
  // lock.
  std::optional<EnvLockHolder> kept;
  {
    auto first = lock.take();
    // The move leaves first with a null lock pointer, so its destructor at the end of this block
    // returns without releasing anything.
    kept.emplace(std::move(first));
  }  // the moved-from holder must not free the lock
  std::atomic<bool> taken = false;
  std::thread second([&] {
    const auto holder = lock.take();
    taken = true;
  });
  // Gives the second thread time to get through if the lock were wrongly free. A thread that
  // starts late leaves taken false, so a slow machine cannot make a correct lock fail here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Sampled now but asserted after the join. A failure thrown while the thread is still joinable
  // would destroy it in that state, which ends the whole program through std::terminate.
  const bool taken_while_held = taken;
  // Destroying the kept holder frees the lock and notifies the waiting thread. The join below can
  // return only after that thread has obtained the lock.
  kept.reset();
  second.join();
  HARNESS_ASSERT(!taken_while_held);
  HARNESS_ASSERT(taken);
}

void sandbox_scratch_folder_is_private_and_removed() {
  // Needed although no EnvGuard is made here: TMPDIR is part of the same process environment.
  const auto lock = env_lock.take();
  const ScratchFolder outer;
  // Points TMPDIR at a folder this case owns, so the parent of the next folders is known exactly.
  const ScopedVariable tmpdir("TMPDIR", outer.path().string());
  // Declared outside the block because the path is needed after the folder object is gone.
  fs::path removed;
  {
    const ScratchFolder first;
    const ScratchFolder second;
    harness::check_eq(first.path().parent_path().string(),
                      outer.path().string(), "made under TMPDIR");
    // Both folders exist at once with the same default prefix, so the prefix alone cannot be what
    // makes a name.
    HARNESS_ASSERT(first.path() != second.path());
    HARNESS_ASSERT(fs::is_directory(first.path()));
    HARNESS_ASSERT(fs::is_empty(first.path()));
    // An exact comparison: read, write and search for the owner, and no bit for group or others.
    HARNESS_ASSERT(fs::status(first.path()).permissions() ==
                   fs::perms::owner_all);
    // Puts nested folders and files inside, so removal has to be recursive to succeed.
    make_perch(first.path(), "test-yeb");
    removed = first.path();
  }
  HARNESS_ASSERT(!fs::exists(removed));
}

// Registered on its own, run with TEST_TMPDIR set: the variable is read
// once at start, so a case cannot set it for itself.
void sandbox_scratch_folder_made_under_test_tmpdir() {
  const auto lock = env_lock.take();
  const auto test_tmpdir = variable("TEST_TMPDIR");
  // Fails with a clear message before the value is dereferenced below.
  harness::check(test_tmpdir.has_value(), "run with TEST_TMPDIR set");
  const ScratchFolder elsewhere;
  // Gives TMPDIR a different, existing folder, so the parent path shows which of the two variables
  // won.
  const ScopedVariable tmpdir("TMPDIR", elsewhere.path().string());
  const ScratchFolder folder;
  // TEST_TMPDIR may be given as a relative path, hence the conversion before comparing.
  harness::check_eq(folder.path().parent_path().string(),
                    fs::absolute(*test_tmpdir).string(),
                    "made under TEST_TMPDIR, not TMPDIR");
}

void sandbox_make_perch_writes_the_exact_record() {
  struct Row {
    std::string_view yeb_id;
    // The id as it must appear between the quotes of the JSON string.
    std::string_view in_json;
  };
  const Row rows[] = {
      {"test-yeb", "test-yeb"},
      {R"(quo"te)", R"(quo\"te)"},
      {"tab\there\x01", R"(tab\there\u0001)"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  const auto lock = env_lock.take();
  const ScratchFolder home;
  for (const Row& row : rows) {
    // The folder carries the raw id; escaping applies to the record alone.
    const fs::path perch = home.path() / "yebery" / row.yeb_id;
    const std::string expected =
        perch_record(row.in_json, "listen", "test-session", "listener");
    make_perch(home.path(), row.yeb_id);
    // A second call must replace both files whole.
    write_file(perch / "ready", "left over");
    // Longer than the record that replaces it, so a write that did not truncate would leave a
    // visible tail.
    write_file(perch / "info.json", expected + "left over");
    make_perch(home.path(), row.yeb_id);
    harness::check_eq(read_file(perch / "info.json"), expected,
                      "info.json holds exactly one record");
    harness::check_eq(read_file(perch / "ready"), "", "ready is empty");
  }
}

void sandbox_make_live_and_psyche_perches_writes_both_records() {
  const auto lock = env_lock.take();
  const ScratchFolder home;
  // The companion's id is derived by appending "-psyche", giving test-live-psyche. Here mode and
  // state are equal, unlike a plain perch with its "listen" and "listener".
  make_live_and_psyche_perches(home.path(), "test-live");
  const fs::path yebery = home.path() / "yebery";
  harness::check_eq(
      read_file(yebery / "test-live" / "info.json"),
      perch_record("test-live", "live", "test-session-live", "live"),
      "the live perch record");
  harness::check_eq(read_file(yebery / "test-live-psyche" / "info.json"),
                    perch_record("test-live-psyche", "psyche",
                                 "test-session-psyche", "psyche"),
                    "the psyche companion's record");
  harness::check_eq(read_file(yebery / "test-live" / "ready"), "",
                    "the live perch is ready");
  harness::check_eq(read_file(yebery / "test-live-psyche" / "ready"), "",
                    "the psyche companion is ready");
}

void sandbox_write_changelog_writes_the_six_entries() {
  std::string expected =
      "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n"
      "- Multi-step test entry for 1.10.10.\n";
  // Dates follow the patch number by adding 6: patch 9 gives 2026-05-15 and patch 5 gives
  // 2026-05-11. The day thus stays at two digits without padding.
  for (int patch = 9; patch >= 5; --patch) {
    expected +=
        fmt::format("\n## [1.10.{}] - 2026-05-{}\n\n- Entry for 1.10.{}.\n",
                    patch, patch + 6, patch);
  }
  const auto lock = env_lock.take();
  const ScratchFolder root;
  // Starts from twice the text, so the fixture must replace the file and not just overwrite its
  // first half.
  write_file(root.path() / "CHANGELOG.md", expected + expected);
  write_changelog(root.path());
  const std::string written = read_file(root.path() / "CHANGELOG.md");
  // The heading and first entry take 77 bytes and the five short entries 47 each: 77 + 5 * 47 =
  // 312.
  harness::check_eq(written.size(), std::size_t{312}, "changelog size");
  harness::check_eq(written, expected, "changelog text");
}

void sandbox_sentinel_writes_replace_and_reads_return_the_raw_text() {
  const auto lock = env_lock.take();
  const ScratchFolder home;
  const fs::path path = sentinel_path(home.path());
  harness::check_eq(path.string(),
                    (home.path() / "last-seen-version.json").string(),
                    "sentinel path");

  write_sentinel(home.path(), "1.10.10");
  harness::check_eq(read_file(path), R"({"version":"1.10.10"})",
                    "sentinel of 1.10.10");
  // This record has 20 bytes and the previous one 21, so a write without truncation would end in a
  // second closing brace.
  write_sentinel(home.path(), "1.10.9");
  harness::check_eq(read_file(path), R"({"version":"1.10.9"})",
                    "a shorter sentinel leaves nothing of the longer one");
  write_raw_sentinel(home.path(), "not-json-at-all-just-garbage");
  harness::check_eq(read_file(path), "not-json-at-all-just-garbage",
                    "raw sentinel");
  write_raw_sentinel(home.path(), " {\"version\":\"1.10.9\"}\n");
  // Goes through read_sentinel instead of the plain file read, to show that it neither trims nor
  // parses.
  harness::check_eq(
      read_sentinel(home.path()).value_or("(absent)"),
      " {\"version\":\"1.10.9\"}\n",
      "read_sentinel returns white space and line ends unchanged");
}

void sandbox_read_sentinel_absent_when_unusable() {
  struct Row {
    std::string_view name;
    // Puts the row's object, if there is one, at the sentinel path of the given home.
    std::function<void(const fs::path&)> lay;
  };
  const Row rows[] = {{"no file", [](const fs::path&) {}},
                      {"invalid UTF-8",
                       [](const fs::path& home) {
                         // 0xC3 opens a two-byte UTF-8 sequence, but the bracket after it is not a
                         // continuation byte.
                         write_raw_sentinel(home, "{\"v\":\"\xc3(\"}");
                       }},
                      {"a folder", [](const fs::path& home) {
                         fs::create_directory(sentinel_path(home));
                       }}};
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    // A new home for each row, so what one row lays cannot be seen by the next.
    const ScratchFolder home;
    row.lay(home.path());
    harness::check(
        !read_sentinel(home.path()).has_value(),
        fmt::format("{}: read_sentinel must yield absent", row.name));
  }
}

// What read_sentinel cannot see is still there: the check that yeb wrote
// no sentinel asks for the path itself.
void sandbox_anything_at_sentinel_sees_what_reads_as_absent() {
  struct Row {
    std::string_view name;
    std::function<void(const fs::path&)> lay;
    bool expected;
  };
  const Row rows[] = {
      {"no file", [](const fs::path&) {}, false},
      {"invalid UTF-8",
       [](const fs::path& home) { write_raw_sentinel(home, "\xff\xfe"); },
       true},
      {"an empty file",
       [](const fs::path& home) { write_raw_sentinel(home, ""); }, true},
      {"a folder",
       [](const fs::path& home) { fs::create_directory(sentinel_path(home)); },
       true},
      {"a dangling link",
       [](const fs::path& home) {
         // The target is not created. A check that follows links, as fs::exists does, would report
         // nothing here, so the link itself has to be looked at.
         fs::create_symlink(home / "nowhere", sentinel_path(home));
       },
       true}};
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    const ScratchFolder home;
    row.lay(home.path());
    harness::check_eq(anything_at_sentinel(home.path()), row.expected,
                      fmt::format("{}: anything_at_sentinel", row.name));
  }
}

// Runs each fixture into a failure and checks two things: the message names the step that failed,
// and the position is the one handed in, not one inside the fixture.
void sandbox_fixture_failures_name_the_step_at_the_caller() {
  struct Row {
    std::string_view name;
    std::function<void(const fs::path&, std::source_location)> act;
    // "{}" stands for the scratch folder.
    std::string_view message;
  };
  // Messages that go on with an id or a system error not fixed here stop short, since they are
  // compared as prefixes.
  const Row rows[] = {
      {"empty agent id",
       [](const fs::path& home, std::source_location where) {
         make_perch(home, "", where);
       },
       R"(cannot make a perch: unusable agent id "")"},
      {"agent id reaching out",
       [](const fs::path& home, std::source_location where) {
         // Joined to the path, this id would lead out of the yebery folder back to the home
         // itself.
         make_perch(home, "..", where);
       },
       R"(cannot make a perch: unusable agent id "..")"},
      {"agent id with a separator",
       [](const fs::path& home, std::source_location where) {
         // The message quotes a/b without the "-psyche" ending: the live perch is laid out first,
         // and its failure prevents the second call.
         make_live_and_psyche_perches(home, "a/b", where);
       },
       R"(cannot make a perch: unusable agent id "a/b")"},
      {"agent id that is not UTF-8",
       [](const fs::path& home, std::source_location where) {
         make_perch(home, "\xff", where);
       },
       "cannot build the perch record of "},
      {"perch under a file",
       [](const fs::path& home, std::source_location where) {
         // A plain file in place of the parent folder makes creating the perch folder impossible.
         write_file(home / "yebery", "");
         make_perch(home, "test-yeb", where);
       },
       "cannot create {}/yebery/test-yeb: "},
      {"changelog in a missing folder",
       [](const fs::path& home, std::source_location where) {
         write_changelog(home / "missing", where);
       },
       "cannot write {}/missing/CHANGELOG.md: No such file or directory"},
      {"sentinel in a missing folder",
       [](const fs::path& home, std::source_location where) {
         write_sentinel(home / "missing", "1.10.9", where);
       },
       "cannot write {}/missing/last-seen-version.json: No such file or "
       "directory"},
  };
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    const ScratchFolder home;
    const auto where = std::source_location::current();
    const auto failure = failure_of([&] { row.act(home.path(), where); });
    const std::string expected =
        fmt::format(fmt::runtime(row.message), home.path().string());
    // A view into the failure's own text, valid because failure lives to the end of the iteration.
    const std::string_view message = failure.what();
    harness::check(message.starts_with(expected),
                   fmt::format("{}: the message starts with {}; got: {}",
                               row.name, expected, message));
    harness::check_eq(failure.where().line(), where.line(),
                      fmt::format("{}: reported at the caller", row.name));
  }
}

namespace {

// Keep the entries ordered by name; a new case belongs at its sorted place. The TEST_TMPDIR case
// is marked ignored because it fails when that variable is missing.
constexpr std::array kCases{
    harness::make_case<&sandbox_anything_at_sentinel_sees_what_reads_as_absent>(
        "sandbox_anything_at_sentinel_sees_what_reads_as_absent"),
    harness::make_case<&sandbox_env_guard_refused_change_fails_and_restores>(
        "sandbox_env_guard_refused_change_fails_and_restores"),
    harness::make_case<&sandbox_env_guard_restores_each_variable>(
        "sandbox_env_guard_restores_each_variable"),
    harness::make_case<
        &sandbox_env_lock_holds_off_a_second_taker_until_released>(
        "sandbox_env_lock_holds_off_a_second_taker_until_released"),
    harness::make_case<&sandbox_env_lock_poisoned_only_by_its_holders_failure>(
        "sandbox_env_lock_poisoned_only_by_its_holders_failure"),
    harness::make_case<&sandbox_fixture_failures_name_the_step_at_the_caller>(
        "sandbox_fixture_failures_name_the_step_at_the_caller"),
    harness::make_case<
        &sandbox_make_live_and_psyche_perches_writes_both_records>(
        "sandbox_make_live_and_psyche_perches_writes_both_records"),
    harness::make_case<&sandbox_make_perch_writes_the_exact_record>(
        "sandbox_make_perch_writes_the_exact_record"),
    harness::make_case<&sandbox_read_sentinel_absent_when_unusable>(
        "sandbox_read_sentinel_absent_when_unusable"),
    harness::make_case<&sandbox_scratch_folder_is_private_and_removed>(
        "sandbox_scratch_folder_is_private_and_removed"),
    harness::make_case<&sandbox_scratch_folder_made_under_test_tmpdir>(
        "sandbox_scratch_folder_made_under_test_tmpdir")
        .ignore("run by ctest as suite_fixtures_test.test_tmpdir"),
    harness::make_case<
        &sandbox_sentinel_writes_replace_and_reads_return_the_raw_text>(
        "sandbox_sentinel_writes_replace_and_reads_return_the_raw_text"),
    harness::make_case<&sandbox_write_changelog_writes_the_six_entries>(
        "sandbox_write_changelog_writes_the_six_entries"),
};
// Stops the build when an entry is out of order.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span refers to an array with static storage, so it stays valid for the whole run.
std::span<const harness::CaseDescriptor> sandbox_cases() { return kCases; }

}  // namespace version_changelog
