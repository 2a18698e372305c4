#include "yeb/hook_idle.hpp"

#include <string>
#include <vector>

#include "yeb/echo_commune.hpp"
#include "yeb/file_read.hpp"
#include "yeb/folder_trust.hpp"
#include "yeb/home_lock.hpp"
#include "yeb/payload.hpp"
#include "yeb/perch.hpp"
#include "yeb/semver.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/sentinel_leftovers.hpp"
#include "yeb/spool.hpp"
#include "yeb/version_change_block.hpp"

namespace yeb {
namespace {

constexpr std::size_t kMaxChangelogBytes = 4 * 1024 * 1024;

// The pieces that are not empty, joined by `separator`: one report line.
std::string join(const std::vector<std::string>& pieces,
                 std::string_view separator) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += piece;
  }
  return joined;
}

// The changelog only refines the block (step count, dates), so trouble with
// it is a warning and the upgrade is announced all the same.
std::string changelog_text(const Environment& env,
                           std::optional<std::string>& warning) {
  const auto path = changelog_path(env);
  if (!path) {
    warning = "CLAUDE_PLUGIN_ROOT is not set; announcing without changelog";
    return {};
  }
  auto content = read_small_file(*path, kMaxChangelogBytes);
  if (!content.ok()) {
    warning = content.error() + "; announcing without changelog";
    return {};
  }
  if (!content->has_value()) {
    warning = path->string() + " does not exist; announcing without changelog";
    return {};
  }
  return **std::move(content);
}

StatusOr<HookIdleReport> announce(const Environment& env,
                                  const std::filesystem::path& home,
                                  const Perch& perch, const Version& recorded,
                                  const Version& running) {
  HookIdleReport report{.outcome = HookIdleOutcome::announced};
  const std::string changelog = changelog_text(env, report.warning);
  const std::string block = render_version_changelog_block(
      describe_version_change(recorded, running, changelog));

  // The new record is on disk before the message is queued, and the queueing
  // transaction holds its token: a run killed anywhere from here on leaves
  // the next run what it needs to announce exactly once (see
  // settle_sentinel_leftovers). Should queueing fail, the old record stays
  // and the next run announces again rather than the upgrade going
  // unannounced.
  const auto staged = stage_sentinel(home, running.text);
  if (!staged.ok()) return Error{staged.error()};
  if (Status queued = enqueue_message(spool_path(perch), kVersionChangeSender,
                                      block, staged->token);
      !queued.ok()) {
    discard_staged_sentinel(*staged);
    return Error{queued.error()};
  }
  if (Status installed = install_staged_sentinel(home, *staged);
      !installed.ok()) {
    return Error{"message queued, but " + installed.error()};
  }
  return report;
}

}  // namespace

StatusOr<HookIdleReport> run_hook_idle(const Environment& env,
                                       std::istream& input) {
  // Inside the commune the companion's own idle runs must not compare
  // versions or touch the sentinel, so this comes before any reading.
  if (env.echo_commune == "1") {
    return HookIdleReport{.outcome = HookIdleOutcome::inside_echo_commune};
  }

  const auto text = read_payload(input, kMaxPayloadBytes);
  if (!text.ok()) return Error{text.error()};
  const auto payload = parse_payload(*text);
  if (!payload.ok()) return Error{payload.error()};
  if (payload->stop_hook_active) {
    return HookIdleReport{.outcome = HookIdleOutcome::stop_hook_active};
  }
  if (!payload->session_id) {
    return HookIdleReport{.outcome = HookIdleOutcome::no_perch};
  }

  const auto given_home = data_home(env);
  if (!given_home.ok()) return Error{given_home.error()};
  const auto trusted_home = trusted_data_home(*given_home);
  if (!trusted_home.ok()) return Error{trusted_home.error()};
  if (!trusted_home->has_value()) {
    return HookIdleReport{.outcome = HookIdleOutcome::no_perch};
  }
  const std::filesystem::path& home = **trusted_home;
  const auto search = find_perch(home, *payload->session_id);
  if (!search.ok()) return Error{search.error()};
  std::optional<std::string> passed_over;
  if (!search->passed_over.empty()) {
    passed_over = "passed over " + join(search->passed_over, ", ");
  }
  if (!search->perch) {
    return HookIdleReport{.outcome = HookIdleOutcome::no_perch,
                          .warning = passed_over};
  }
  const Perch& perch = *search->perch;

  const std::string running_text = running_version(env);
  const auto running = parse_version(running_text);
  if (!running.ok()) {
    return Error{"running version \"" + running_text +
                 "\" is not a semantic version (semver): " + running.error()};
  }

  // Runs fired together must not all read the old record and all announce
  // the one upgrade: the comparison and what follows from it happen under
  // the data home's lock, held until this run ends.
  const auto lock = lock_data_home(home, kHomeLockWait);
  if (!lock.ok()) return Error{lock.error()};
  if (Status settled = settle_sentinel_leftovers(home); !settled.ok()) {
    return Error{settled.error()};
  }
  const SentinelReading seen = read_sentinel(home, *running);
  HookIdleReport report{.warning = passed_over};
  switch (seen.state) {
    case SentinelState::older: {
      auto announced = announce(env, home, perch, *seen.recorded, *running);
      if (announced.ok() && passed_over) {
        announced->warning = join(
            {*passed_over, announced->warning.value_or(std::string())}, "; ");
      }
      return announced;
    }
    case SentinelState::unreadable:
      // What it records is unknown: an upgrade may be pending, and
      // overwriting the record would lose it.
      return Error{seen.problem +
                   "; the recorded version is unknown, so it is kept and "
                   "nothing is announced"};
    case SentinelState::equal:
      report.outcome = HookIdleOutcome::unchanged;
      break;
    case SentinelState::newer:
      // An older version running beside a newer one (a rolling upgrade, a
      // session not yet restarted) must not record itself: the newer
      // version's news has been seen, and recording the older one would
      // announce the same upgrade again at the newer one's next idle run.
      report.outcome = HookIdleOutcome::newer_kept;
      break;
    case SentinelState::missing:
    case SentinelState::malformed:
      if (Status written = write_sentinel(home, running->text); !written.ok()) {
        return Error{written.error()};
      }
      report.outcome = HookIdleOutcome::recorded;
      break;
  }

  const auto started = start_echo_commune_if_live(perch);
  if (!started.ok()) return Error{started.error()};
  report.started_echo_commune = *started;
  return report;
}

}  // namespace yeb
