// File: tests/version_changelog.cpp
//
// The sixteen cases that hold yeb's version-changelog behaviour to its
// contract, and `CaseTable` (case_table.hpp), the sorted table the harness
// runs them from. Each case builds its own sandbox (scratch folder as data
// home and plugin root, perch, changelog, sentinel), runs yeb once or twice,
// and fails at its first broken expectation. Resources are declared in
// taking order, so they are released in reverse on every way out.
//
// The report names each case by the line and column of its name here: each
// name stands at column 4 of its line (return type on the line before, name
// indented by three spaces), a layout clang-format would undo, hence the
// `clang-format off` around each head; the `kLine...` constant above each head
// captures that line for the table's `named_at`.

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "case_table.hpp"
#include "harness/case.hpp"
#include "harness/output.hpp"
#include "harness/text.hpp"
#include "sandbox.hpp"
#include "spool.hpp"
#include "testkit/child_process.hpp"
#include "testkit/file_text.hpp"
#include "yeb_command.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCurrentVersion = "1.10.10";
constexpr std::string_view kSelfPerch = "test-yeb";
constexpr std::string_view kHookIdleFailure = "yeb hook-idle subprocess";
constexpr std::string_view kSessionPayload = R"({"session_id":"test-session"})";

// ---------------------------------------------------------------------------
// Small helpers shared by the cases.

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// Only A to Z are lowered. For the searches made here (the word "semver",
// the tag `<event type="init_signoff"`) this equals full Unicode lowering:
// no character outside ASCII lowers to one of their letters.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The value held, or a failure whose message is exactly `message`: the cases
// that give a missing value a text of their own report that text alone.
template <typename T>
T expect_value(std::optional<T> value, std::string_view message,
               std::source_location where = std::source_location::current()) {
  if (!value) harness::fail(std::string(message), where);
  return *std::move(value);
}

// A sentinel read back, searchable by a member of its own so that a check
// can be written, and reported, as the condition it tests.
struct SentinelText {
  std::string text;
  bool contains(std::string_view piece) const {
    return text.find(piece) != std::string::npos;
  }
};

// Anything at `path`, a dangling link included; an error reads as nothing.
bool something_exists_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The folders directly under `home/yebery`, in listing order. A yebery that
// cannot be listed has none; an entry that cannot be read is passed over,
// and so is everything that is not a folder.
std::vector<fs::path> perch_folders(const fs::path& home) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator entry(home / "yebery", error);
  if (error) return folders;
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;
    std::error_code kind_error;
    if (fs::is_directory(entry->path(), kind_error)) {
      folders.push_back(entry->path());
    }
  }
  return folders;
}

enum class EchoCommune { absent, set };

// `yeb hook-idle` for the sandbox at `home`, current version 1.10.10, with
// `payload` on its standard input. The run description is released as soon
// as the run has been captured.
CapturedOutput run_hook_idle(
    const fs::path& home, std::string_view payload,
    EchoCommune echo_commune = EchoCommune::absent,
    std::source_location where = std::source_location::current()) {
  Command run = hook_idle_command(home, kCurrentVersion, where);
  // hook_idle_command removes YEB_ECHO_COMMUNE; a later setting wins.
  if (echo_commune == EchoCommune::set) run.set_env("YEB_ECHO_COMMUNE", "1");
  run.payload(payload);
  return start_and_capture(run, kHookIdleFailure, where);
}

// `yeb version-remind [version]`. Unlike hook-idle it removes nothing and
// leaves CLAUDE_PLUGIN_ROOT and VOR_OVERRIDE_PKG_VERSION as the case's
// EnvGuard set them; no payload, so yeb reads end of input at once.
CapturedOutput run_version_remind(
    const fs::path& home, std::optional<std::string_view> version,
    std::source_location where = std::source_location::current()) {
  Command run = yeb_command(where);
  run.arg("version-remind");
  if (version) run.arg(std::string(*version));
  yeb_home::apply(run, yeb_home::version_remind_environment(home));
  return start_and_capture(run, "yeb version-remind subprocess", where);
}

// ---------------------------------------------------------------------------
// First install and sentinel states: no announcement, sentinel current.

// clang-format off
constexpr unsigned kLineFirstInstall = __LINE__ + 2;
void
   first_install_silent_writes_sentinel() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);
  const std::string stdout_text = output_text(output.stdout_bytes);
  const std::string stderr_text = output_text(output.stderr_bytes);

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic(),
                         " stderr=", stderr_text, " stdout=", stdout_text}));
  harness::check(is_blank(stdout_text),
                 concat({"first-install must produce empty stdout "
                         "(hotfix-260517-6om); got stdout: ",
                         stdout_text, " stderr: ", stderr_text}));
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch), 0,
                    "first-install must not enqueue version-change rows");
  const std::string sentinel = expect_value(
      read_sentinel(home.path()),
      concat({"sentinel must be created; perch dir exists? stderr=",
              stderr_text, " stdout=", stdout_text}));
  harness::check(
      contains(sentinel, kCurrentVersion),
      concat({"sentinel must contain current version; got: ", sentinel}));
}

// clang-format off
constexpr unsigned kLineSentinelEqual = __LINE__ + 2;
void
   sentinel_equal_no_emit() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), kCurrentVersion);
  const std::string before =
      harness::require(read_sentinel(home.path()), "sentinel before the run");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  HARNESS_ASSERT(output.status.success());
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(
      is_blank(stdout_text),
      concat({"match must produce no stdout (hotfix-260517-6om); got: ",
              stdout_text}));
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch), 0,
                    "match must not enqueue a version-change row");
  const std::string after =
      harness::require(read_sentinel(home.path()), "sentinel after the run");
  harness::check_eq(before, after, "sentinel must be unchanged");
}

// One run of the malformed-sentinel case: what lies in the sentinel and the
// messages naming it.
struct MalformedSentinelRun {
  std::string_view sentinel;
  std::string_view stdout_message;
  std::string_view enqueue_message;
  // Text of the bad sentinel that must not survive the rewrite, if checked.
  std::optional<std::string_view> garbage;
};

constexpr std::array kMalformedSentinelRuns{
    MalformedSentinelRun{
        .sentinel = "{\"version\":\"$(echo pwned)\"}",
        .stdout_message = "malformed sentinel must NOT trigger stdout "
                          "(hotfix-260517-6om); got: ",
        .enqueue_message =
            "malformed sentinel must not enqueue a version-change row",
        .garbage = "$(echo pwned)"},
    MalformedSentinelRun{
        .sentinel = "not-json-at-all-just-garbage",
        .stdout_message = "malformed JSON sentinel must NOT trigger stdout "
                          "(hotfix-260517-6om); got: ",
        .enqueue_message =
            "malformed JSON sentinel must not enqueue a version-change row",
        .garbage = std::nullopt},
};

// A complete run of its own: lock, scratch folder and guard are released
// before the next run takes the lock again.
void check_malformed_sentinel_run(const MalformedSentinelRun& run) {
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_raw_sentinel(home.path(), run.sentinel);

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  HARNESS_ASSERT(output.status.success());
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(is_blank(stdout_text),
                 concat({run.stdout_message, stdout_text}));
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch), 0,
                    run.enqueue_message);
  const std::string sentinel =
      expect_value(read_sentinel(home.path()), "sentinel must be rewritten");
  harness::check(contains(sentinel, kCurrentVersion),
                 concat({"sentinel must be silently rewritten to current "
                         "version; got: ",
                         sentinel}));
  if (run.garbage) {
    harness::check(!contains(sentinel, *run.garbage),
                   concat({"rewritten sentinel must not retain garbage; got: ",
                           sentinel}));
  }
}

// clang-format off
constexpr unsigned kLineMalformedSentinel = __LINE__ + 2;
void
   malformed_sentinel_treated_as_first_install() {
  // clang-format on
  for (const MalformedSentinelRun& run : kMalformedSentinelRuns) {
    check_malformed_sentinel_run(run);
  }
}

// ---------------------------------------------------------------------------
// Mismatch: the block is queued with the right versions and step count.

// clang-format off
constexpr unsigned kLineSingleStep = __LINE__ + 2;
void
   single_step_mismatch_emits_block() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic()}));
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(is_blank(stdout_text),
                 concat({"Stop hook must produce no stdout (transport changed "
                         "to spool, hotfix-260517-6om); got: ",
                         stdout_text}));
  const std::string body =
      expect_value(latest_version_change_body(home.path(), kSelfPerch),
                   "version-change message must be in spool");
  for (const std::string_view piece :
       {"<vor-version-changelog>", "<old>1.10.9</old>", "<new>1.10.10</new>",
        "<step_count>1</step_count>"}) {
    harness::check(contains(body, piece), concat({"got: ", body}));
  }
  const std::string sentinel =
      expect_value(read_sentinel(home.path()), "sentinel must still exist");
  harness::check(
      contains(sentinel, kCurrentVersion),
      concat({"sentinel must be rewritten to NEW version; got: ", sentinel}));
}

// clang-format off
constexpr unsigned kLineMultiStep = __LINE__ + 2;
void
   multi_step_mismatch_emits_block_with_step_count() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.5");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic()}));
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(
      is_blank(stdout_text),
      concat({"Stop hook must produce no stdout (hotfix-260517-6om); got: ",
              stdout_text}));
  const std::string body =
      expect_value(latest_version_change_body(home.path(), kSelfPerch),
                   "version-change message must be in spool");
  harness::check(contains(body, "<step_count>5</step_count>"),
                 concat({"expected step_count=5; got: ", body}));
}

// A changelog whose newest entry is the old version: no entry lies above it.
constexpr std::string_view kChangelogWithoutNewEntry =
    "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n";

// clang-format off
constexpr unsigned kLineStepCountFloor = __LINE__ + 2;
void
   step_count_floors_to_one_when_changelog_missing_new_entry() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_file(home.path() / "CHANGELOG.md", kChangelogWithoutNewEntry);
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic()}));
  const std::string body =
      expect_value(latest_version_change_body(home.path(), kSelfPerch),
                   "version-change message must be in spool");
  harness::check(
      contains(body, "<step_count>1</step_count>"),
      concat({"step_count must floor to 1 (defect 1); got: ", body}));
  harness::check(!contains(body, "<step_count>0</step_count>"),
                 concat({"step_count must NEVER render 0 for a real "
                         "transition; got: ",
                         body}));
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch), 1,
                    "exactly one version-change row expected");
}

// ---------------------------------------------------------------------------
// Guards: the versions differ, yet the hook must stay silent and leave the
// sentinel as it was.

struct GuardCase {
  // The perch laid out, and whose spool is counted; without one, every
  // folder under yebery is scanned instead.
  std::optional<std::string_view> perch;
  std::string_view payload;
  EchoCommune echo_commune;
  std::string_view stdout_message;
  std::string_view spool_message;
  std::string_view sentinel_message;
};

constexpr GuardCase kNoPerch{
    .perch = std::nullopt,
    .payload = "{}",
    .echo_commune = EchoCommune::absent,
    .stdout_message = "no-perch must produce no stdout; got: ",
    .spool_message =
        "no-perch case must not create any version-change spool "
        "row (found one at ",
    .sentinel_message = "sentinel must be unchanged when perch absent"};

constexpr GuardCase kStopHookActive{
    .perch = kSelfPerch,
    .payload = R"({"session_id":"test-session","stop_hook_active":true})",
    .echo_commune = EchoCommune::absent,
    .stdout_message = "stop_hook_active must produce no stdout; got: ",
    .spool_message =
        "stop_hook_active must short-circuit before spool "
        "enqueue (Pitfall 4)",
    .sentinel_message = "sentinel must be unchanged"};

constexpr GuardCase kEchoCommuneGuard{
    .perch = kSelfPerch,
    .payload = kSessionPayload,
    .echo_commune = EchoCommune::set,
    .stdout_message = "guard must produce no stdout; got: ",
    .spool_message = "guard must skip spool enqueue",
    .sentinel_message =
        "guard runs BEFORE mismatch check + sentinel write "
        "\u2014 sentinel must be unchanged"};

void check_guard_keeps_hook_silent(const GuardCase& guard_case) {
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  if (guard_case.perch) make_perch(home.path(), *guard_case.perch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");
  const std::string before =
      harness::require(read_sentinel(home.path()), "sentinel before the run");

  const CapturedOutput output =
      run_hook_idle(home.path(), guard_case.payload, guard_case.echo_commune);

  HARNESS_ASSERT(output.status.success());
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(is_blank(stdout_text),
                 concat({guard_case.stdout_message, stdout_text}));
  if (guard_case.perch) {
    harness::check_eq(count_version_change_rows(home.path(), *guard_case.perch),
                      0, guard_case.spool_message);
  } else {
    // A perch that yeb made on its own must not have received the message.
    for (const fs::path& perch : perch_folders(home.path())) {
      const std::string yeb_id =
          harness::decode_utf8_lossy(perch.filename().string());
      harness::check_eq(
          count_version_change_rows(home.path(), yeb_id), 0,
          concat({guard_case.spool_message, perch.string(), ")"}));
    }
  }
  const std::string after =
      harness::require(read_sentinel(home.path()), "sentinel after the run");
  harness::check_eq(before, after, guard_case.sentinel_message);
}

// clang-format off
constexpr unsigned kLineNoPerch = __LINE__ + 2;
void
   no_perch_skips_emission() {
  // clang-format on
  check_guard_keeps_hook_silent(kNoPerch);
}

// clang-format off
constexpr unsigned kLineStopHookActive = __LINE__ + 2;
void
   stop_hook_active_skips_emission() {
  // clang-format on
  check_guard_keeps_hook_silent(kStopHookActive);
}

// clang-format off
constexpr unsigned kLineEchoCommuneGuard = __LINE__ + 2;
void
   yeb_echo_commune_guard_skips_emission() {
  // clang-format on
  check_guard_keeps_hook_silent(kEchoCommuneGuard);
}

// ---------------------------------------------------------------------------
// Transport: the message goes to the agent's own spool, never to stdout.

// clang-format off
constexpr unsigned kLineSelfPerchSpool = __LINE__ + 2;
void
   yeb_message_lands_on_self_perch_spool() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  HARNESS_ASSERT(output.status.success());
  const fs::path spool = spool_path(home.path(), kSelfPerch);
  harness::check(something_exists_at(spool),
                 concat({"spool DB must exist at ", spool.string(),
                         " (transport regression \u2014 hotfix-260517-6om)"}));
  const std::string body =
      expect_value(latest_version_change_body(home.path(), kSelfPerch),
                   "version-change message must be in spool");
  for (const std::string_view piece :
       {"<vor-version-changelog>", "<old>1.10.9</old>", "<new>1.10.10</new>"}) {
    harness::check(contains(body, piece), concat({"got: ", body}));
  }
  harness::check(
      !contains(ascii_lower(body), R"(<event type="init_signoff")"),
      concat({"version-change body must not match INIT_SIGNOFF envelope "
              "shape: ",
              body}));
}

// clang-format off
constexpr unsigned kLineNoStdoutOnMismatch = __LINE__ + 2;
void
   stop_hook_produces_no_stdout_on_mismatch() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  HARNESS_ASSERT(output.status.success());
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(is_blank(stdout_text),
                 concat({"Stop hook must produce empty stdout on mismatch "
                         "(hotfix-260517-6om transport); got: ",
                         stdout_text}));
  const SentinelText sentinel{
      harness::require(read_sentinel(home.path()), "sentinel after the run")};
  HARNESS_ASSERT(sentinel.contains("1.10.10"));
}

// ---------------------------------------------------------------------------
// Echo-commune ordering: announcing the change ends the hook before the
// echo-commune step, whose trace is a `.more-done` in a perch folder.

// clang-format off
constexpr unsigned kLineEchoCommuneOrdering = __LINE__ + 2;
void
   echo_commune_does_not_spawn_when_version_block_fires() {
  // clang-format on
  constexpr std::string_view kLivePerch = "test-live";
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_live_and_psyche_perches(home.path(), kLivePerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output =
      run_hook_idle(home.path(), R"({"session_id":"test-session-live"})");

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic()}));
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(
      is_blank(stdout_text),
      concat({"Stop hook must produce no stdout (hotfix-260517-6om); got: ",
              stdout_text}));
  const std::string body = expect_value(
      latest_version_change_body(home.path(), kLivePerch),
      "expected version-change message in spool (mismatch present + perch "
      "resolved + sentinel mismatched)");
  harness::check(contains(body, "<vor-version-changelog>"),
                 concat({"got: ", body}));
  const fs::path psyche_marker =
      home.path() / "yebery" / concat({kLivePerch, "-psyche"}) / ".more-done";
  harness::check(
      !something_exists_at(psyche_marker),
      concat({".more-done was created at ", psyche_marker.string(),
              " \u2014 version-block emission should have early-returned "
              "BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)"}));
  for (const fs::path& perch : perch_folders(home.path())) {
    const fs::path marker = perch / ".more-done";
    harness::check(!something_exists_at(marker),
                   concat({".more-done found at ", marker.string(),
                           " \u2014 early-return on Emitted is broken"}));
  }
  const std::string sentinel =
      expect_value(read_sentinel(home.path()), "sentinel must exist");
  harness::check(contains(sentinel, kCurrentVersion),
                 concat({"sentinel must be rewritten to NEW version on the "
                         "mismatch path; got: ",
                         sentinel}));
}

// ---------------------------------------------------------------------------
// version-remind: setting the recorded version by hand.

// clang-format off
constexpr unsigned kLineRemindRollback = __LINE__ + 2;
void
   version_remind_rollback_round_trip() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  write_sentinel(home.path(), kCurrentVersion);

  const CapturedOutput output = run_version_remind(home.path(), "1.10.9");

  harness::check(output.status.success(),
                 concat({"exit non-zero: ", output.status.diagnostic()}));
  const std::string sentinel =
      expect_value(read_sentinel(home.path()), "sentinel must exist");
  // A plain substring: the record must be written compact, no space around
  // the colon.
  harness::check(contains(sentinel, R"("version":"1.10.9")"),
                 concat({"sentinel rolled back to 1.10.9; got: ", sentinel}));
}

// clang-format off
constexpr unsigned kLineRemindMissingArg = __LINE__ + 2;
void
   version_remind_missing_arg_exits_nonzero() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), std::nullopt);

  const CapturedOutput output = run_version_remind(home.path(), std::nullopt);

  harness::check(!output.status.success(),
                 concat({"version-remind without its version argument must "
                         "be refused by the argument parser with a non-zero "
                         "exit; got: ",
                         output.status.diagnostic()}));
  // Not trimmed: white space alone still shows the parser wrote something.
  const std::string stderr_text = output_text(output.stderr_bytes);
  harness::check(!stderr_text.empty(),
                 "the argument parser must write its usage or error text to "
                 "stderr when the version argument is missing");
}

// clang-format off
constexpr unsigned kLineRemindNonSemver = __LINE__ + 2;
void
   version_remind_non_semver_exits_1() {
  // clang-format on
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), std::nullopt);

  const CapturedOutput output =
      run_version_remind(home.path(), "not-a-version");

  const std::string stderr_text = output_text(output.stderr_bytes);
  harness::check_eq(
      output.status.code(), 1,
      concat({"non-semver arg must exit 1; stderr=", stderr_text}));
  harness::check(contains(ascii_lower(stderr_text), "semver"),
                 concat({"stderr must mention `semver`; got: ", stderr_text}));
  harness::check(!anything_at_sentinel(home.path()),
                 "sentinel must not be written on validation failure");
}

// ---------------------------------------------------------------------------
// The whole block against its fixed invariants and the stored reference.

constexpr std::array<std::string_view, 12> kRequiredBlockPieces{
    "<vor-version-changelog>",
    "</vor-version-changelog>",
    "<old>1.10.9</old>",
    "<new>1.10.10</new>",
    "<step_count>1</step_count>",
    "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>",
    R"("Yes, full changelog")",
    R"("Yes, highlights only")",
    R"("Skip")",
    "read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md",
    "### BTS",
    "behind-the-scenes",
};

constexpr std::array<std::string_view, 5> kTemplatePlaceholders{
    "{old}", "{new}", "{step_count}", "{old_date}", "{new_date}"};

constexpr std::string_view kReferencePath =
    "tests/fixtures/version_changelog_block_reference.txt";

constexpr std::string_view kReferenceHint =
    " Regenerate it from the canonical block that yeb's ignored unit test "
    "print_canonical_block_reason_for_reference (version-changelog module) "
    "prints when run with its output shown: build/bin/yeb_test --ignored "
    "--exact print_canonical_block_reason_for_reference --no-capture\n";

// The whole file when it reads as UTF-8; the case only notes its absence.
// A folder in its place opens but cannot be read, and so counts as missing
// rather than as an empty rendering.
std::optional<std::string> read_reference_text() {
  std::optional<std::string> text =
      testkit::read_file(std::string(kReferencePath));
  if (text && !harness::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// Never fails the case: the reference belongs to yeb and may lag behind it;
// a note on the case's stderr shows up under --show-output.
void note_reference_drift(std::string_view block_reason) {
  const std::optional<std::string> reference = read_reference_text();
  if (!reference) {
    harness::err() << "NOTE: reference file at " << kReferencePath
                   << " missing." << kReferenceHint;
    return;
  }
  if (harness::trim_white_space(*reference) !=
      harness::trim_white_space(block_reason)) {
    harness::err() << "NOTE: reference file at " << kReferencePath
                   << " differs from live output." << kReferenceHint;
  }
}

// clang-format off
constexpr unsigned kLineBlockReason = __LINE__ + 2;
void
   block_reason_matches_reference_invariants() {
  // clang-format on
  constexpr std::string_view kReferencePerch = "reference-perch";
  auto lock = env_lock.take();
  const ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), kCurrentVersion);
  make_perch(home.path(), kReferencePerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output = run_hook_idle(home.path(), kSessionPayload);

  if (!output.status.success()) {
    harness::fail(concat({"yeb exited non-zero: ", output.status.diagnostic(),
                          " stderr=", output_text(output.stderr_bytes)}));
  }
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(
      is_blank(stdout_text),
      concat({"Stop hook must produce no stdout (hotfix-260517-6om); got: ",
              stdout_text}));
  const std::string block_reason =
      expect_value(latest_version_change_body(home.path(), kReferencePerch),
                   "version-change body must be in spool");
  for (const std::string_view piece : kRequiredBlockPieces) {
    harness::check(
        contains(block_reason, piece),
        concat({"reason missing required substring: ", harness::quoted(piece),
                "\nfull reason:\n", block_reason}));
  }
  for (const std::string_view placeholder : kTemplatePlaceholders) {
    harness::check(
        !contains(block_reason, placeholder),
        concat({"reason contains unsubstituted placeholder ",
                harness::quoted(placeholder),
                " \u2014 template substitution regressed\nfull reason:\n",
                block_reason}));
  }
  note_reference_drift(block_reason);
}

// ---------------------------------------------------------------------------
// The table.

constexpr unsigned kNameColumn = 4;

}  // namespace

constexpr std::array<harness::CaseDescriptor, kCaseCount> CaseTable{
    harness::make_case<&block_reason_matches_reference_invariants>(
        "block_reason_matches_reference_invariants")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineBlockReason, kNameColumn),
    harness::make_case<&echo_commune_does_not_spawn_when_version_block_fires>(
        "echo_commune_does_not_spawn_when_version_block_fires")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineEchoCommuneOrdering, kNameColumn),
    harness::make_case<&first_install_silent_writes_sentinel>(
        "first_install_silent_writes_sentinel")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineFirstInstall, kNameColumn),
    harness::make_case<&malformed_sentinel_treated_as_first_install>(
        "malformed_sentinel_treated_as_first_install")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineMalformedSentinel, kNameColumn),
    harness::make_case<&multi_step_mismatch_emits_block_with_step_count>(
        "multi_step_mismatch_emits_block_with_step_count")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineMultiStep, kNameColumn),
    harness::make_case<&no_perch_skips_emission>("no_perch_skips_emission")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineNoPerch, kNameColumn),
    harness::make_case<&sentinel_equal_no_emit>("sentinel_equal_no_emit")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineSentinelEqual, kNameColumn),
    harness::make_case<&single_step_mismatch_emits_block>(
        "single_step_mismatch_emits_block")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineSingleStep, kNameColumn),
    harness::make_case<
        &step_count_floors_to_one_when_changelog_missing_new_entry>(
        "step_count_floors_to_one_when_changelog_missing_new_entry")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineStepCountFloor, kNameColumn),
    harness::make_case<&stop_hook_active_skips_emission>(
        "stop_hook_active_skips_emission")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineStopHookActive, kNameColumn),
    harness::make_case<&stop_hook_produces_no_stdout_on_mismatch>(
        "stop_hook_produces_no_stdout_on_mismatch")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineNoStdoutOnMismatch, kNameColumn),
    harness::make_case<&version_remind_missing_arg_exits_nonzero>(
        "version_remind_missing_arg_exits_nonzero")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineRemindMissingArg, kNameColumn),
    harness::make_case<&version_remind_non_semver_exits_1>(
        "version_remind_non_semver_exits_1")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineRemindNonSemver, kNameColumn),
    harness::make_case<&version_remind_rollback_round_trip>(
        "version_remind_rollback_round_trip")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineRemindRollback, kNameColumn),
    harness::make_case<&yeb_echo_commune_guard_skips_emission>(
        "yeb_echo_commune_guard_skips_emission")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineEchoCommuneGuard, kNameColumn),
    harness::make_case<&yeb_message_lands_on_self_perch_spool>(
        "yeb_message_lands_on_self_perch_spool")
        .of_kind(harness::CaseKind::integration)
        .named_at(kLineSelfPerchSpool, kNameColumn),
};

// The harness lists and runs the cases in table order, which must be the
// byte order of their names (no name twice).
static_assert(harness::sorted_by_name(CaseTable));

}  // namespace version_changelog
