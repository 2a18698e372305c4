/*
 * Checks that yeb can start on a machine whose data home does not exist yet, and that whatever its
 * first run does there leaves a home later runs can use. A random Draw picks a umask, how many
 * parent folders are missing, and the first command; a Machine plays it out in a scratch folder.
 * run_first must come before run_later, which lays the perch and expects one announcement or none
 * depending on how the first run went. Finished steps collect in history_, and a broken rule
 * throws with that sequence and the output seen.
 */
#include "first_run_cases.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract_runs.hpp"
#include "harness/text.hpp"
#include "judge.hpp"
#include "model/scenario.hpp"
#include "property_runner.hpp"
#include "sandbox.hpp"
#include "scenario_run.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb_command.hpp"
#include "yeb_home/spool.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// A plain mkdir with mode 0777 would give 0777, 0775, 0755, 0750 and 0700 under these, so only the
// last would hide a yeb that relies on the umask for private folders.
constexpr std::array<mode_t, 5> kUmasks{0000, 0002, 0022, 0027, 0077};
constexpr std::string_view kRunning = "1.10.10";
// Both are older than kRunning as versions but sort after it as text, since '9' is greater than
// '1'. A yeb comparing strings would see no upgrade from either.
constexpr std::array<std::string_view, 2> kReminded{"1.9.0", "1.10.9"};
constexpr std::string_view kPerch = "agent-0";
// Hides contract::kSession inside this namespace. The payload of idle_run and the info.json of
// lay_perch must name the same session.
constexpr std::string_view kSession = "session-0";

// The order matters: draw_machine uses the value as an index into its label array.
enum class First { remind, remind_rejected, idle };

struct Draw {
  mode_t umask = 0;
  //! Folders missing above the data home, beside the home itself.
  int missing_parents = 0;
  First first = First::remind;
  // Drawn for each machine, but used only when first is First::remind.
  std::string reminded;
};

std::string first_text(const Draw& draw) {
  switch (draw.first) {
    case First::remind:
      return fmt::format("version-remind {}", draw.reminded);
    case First::remind_rejected:
      return "version-remind not-a-version";
    case First::idle:
      return fmt::format("hook-idle at {}", kRunning);
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

class Machine {
 public:
  // Makes the plugin folder and its changelog, but only computes home_. With two missing parents
  // home_ is parent-0/parent-1/data-home under the scratch folder, and none of the three exists
  // when yeb first runs.
  explicit Machine(const Draw& draw)
      : root_("yeb_contract"), draw_(draw), home_(root_.path()) {
    for (int i = 0; i < draw.missing_parents; ++i) {
      home_ /= fmt::format("parent-{}", i);
    }
    home_ /= "data-home";
    plugin_root_ = root_.path() / "plugin";
    fs::create_directory(plugin_root_);
    testkit::write_file(plugin_root_ / "CHANGELOG.md",
                        "# Changelog\n\n## [1.10.10] - 2026-05-17\n\n- Three."
                        "\n\n## [1.10.9] - 2026-05-10\n\n- Two.\n\n"
                        "## [1.9.0] - 2026-04-01\n\n- One.\n");
    history_.push_back(fmt::format(
        "umask {:04o}, data home {} missing (with {} parent(s) above it)",
        draw.umask, home_.string(), draw.missing_parents));
  }

  void run_first() {
    // Set before the step runs so that breach can name it; it joins history_ only once the step
    // has passed.
    current_ = first_text(draw_);
    switch (draw_.first) {
      case First::remind:
        remind(draw_.reminded);
        break;
      case First::remind_rejected:
        remind("not-a-version");
        break;
      case First::idle:
        first_idle();
        break;
    }
    history_.push_back(current_);
  }

  // The host makes the perch as a host does, with folders of mode 0700,
  // and hook-idle runs at the newer version twice: the news owed is
  // announced by the first of them and never again.
  void run_later() {
    lay_perch();
    history_.push_back(
        fmt::format("the host lays the perch {} of {}", kPerch, kSession));
    // Only an accepted version-remind leaves an older version on record. After a refused one or an
    // idle run there is no record, so the first hook-idle with a perch has no upgrade to announce.
    const bool owed = draw_.first == First::remind;
    for (int run = 0; run < 2; ++run) {
      current_ = fmt::format("hook-idle at {} for {}", kRunning, kPerch);
      const testkit::CapturedOutput output =
          capture(idle_run(), "yeb hook-idle subprocess (under a umask)");
      const std::string seen = seen_text(output);
      if (!output.status.success() ||
          !is_blank(output_text(output.stdout_bytes))) {
        breach("exit-status", "hook-idle must exit 0 and print nothing", seen);
      }
      // The count covers the whole home, not one run. An owed upgrade must therefore give 1 after
      // the first pass and still 1 after the second; a repeated announcement would give 2.
      const std::int64_t rows =
          yeb_home::count_version_change_rows(home_, std::string(kPerch));
      const std::int64_t want = owed ? 1 : 0;
      if (rows != want) {
        breach("announced-once",
               fmt::format("{} version-change row(s) must be queued over the "
                           "sequence ({}); there are {}",
                           want,
                           owed ? fmt::format("the upgrade {} -> {}",
                                              draw_.reminded, kRunning)
                                : "the home held no record before",
                           rows),
               seen);
      }
      if (owed) {
        const std::optional<std::string> body =
            yeb_home::latest_version_change_body(home_, std::string(kPerch));
        for (const std::string& piece :
             {fmt::format("<old>{}</old>", draw_.reminded),
              fmt::format("<new>{}</new>", kRunning)}) {
          if (!body || body->find(piece) == std::string::npos) {
            breach("block-content",
                   fmt::format("the queued block must hold {}", piece), seen);
          }
        }
      }
      // Checked whether or not news was owed: with no earlier record, hook-idle must still record
      // the running version.
      if (!records(sentinel_bytes(home_), kRunning)) {
        breach("sentinel-after",
               fmt::format("the sentinel must record {}", kRunning), seen);
      }
      history_.push_back(current_);
    }
  }

 private:
  // Entry 0 of history_ describes the machine, so its size is the number of the step in progress:
  // a failure in the first command is step 1, and one in the first later hook-idle is step 3,
  // after the perch was laid as step 2.
  [[noreturn]] void breach(const std::string& rule, const std::string& detail,
                           const std::string& seen) const {
    std::string text = fmt::format("rule {} broken: step {} ({}): {}\n", rule,
                                   history_.size(), current_, detail);
    text += "the sequence:\n";
    for (std::size_t i = 0; i < history_.size(); ++i) {
      text += fmt::format("  {}. {}\n", i, history_[i]);
    }
    text += fmt::format("  {}. {}   <- breaks the rule\n", history_.size(),
                        current_);
    text += seen;
    throw PropertyBreach(text);
  }

  std::string seen_text(const testkit::CapturedOutput& output) const {
    const std::optional<std::string> bytes = sentinel_bytes(home_);
    return fmt::format("seen: {}, stdout {}, stderr {}, sentinel now {}\n",
                       output.status.diagnostic(),
                       harness::quoted(output_text(output.stdout_bytes)),
                       harness::quoted(output_text(output.stderr_bytes)),
                       bytes ? harness::quoted(*bytes) : "absent");
  }

  // The run under the drawn umask, through sh, which keeps yeb's
  // environment, arguments and input.
  testkit::CapturedOutput capture(const testkit::Command& run,
                                  std::string_view failure_text) const {
    testkit::Command shell("/bin/sh");
    // sh takes the word after the script as $0 and the rest as $@, so the script starts the
    // wrapped program with its own arguments. Because of exec, the exit status is that program's,
    // and the umask changes in the child only, not in the test process.
    shell.arg("-c").arg(
        fmt::format("umask {:04o}; exec \"$0\" \"$@\"", draw_.umask));
    return capture_bounded(behind(std::move(shell), run), failure_text, [&] {
      return fmt::format("{}\n", fmt::join(history_, "\n"));
    });
  }

  testkit::Command idle_run() const {
    // idle_command points the data home, plugin root and HOME at one folder. Here they must
    // differ: the changelog lies in plugin_root_, and HOME has to be a folder that exists while
    // home_ does not.
    testkit::Command run =
        idle_command(home_, kRunning, kSession).remove_env("VOR_HOME");
    run.set_env("VOR_HOME", home_.string());
    run.set_env("CLAUDE_PLUGIN_ROOT", plugin_root_.string());
    run.set_env("HOME", root_.path().string());
    return run;
  }

  void remind(const std::string& value) {
    testkit::Command run = contract_yeb_command();
    run.arg("version-remind").arg(value);
    yeb_home::apply(run, yeb_home::version_remind_environment(home_));
    run.set_env("HOME", root_.path().string());
    const testkit::CapturedOutput output =
        capture(run, "yeb version-remind subprocess (under a umask)");
    const std::string seen = seen_text(output);
    const bool valid = draw_.first == First::remind;
    if (valid) {
      if (!output.status.success()) {
        breach("remind-recorded",
               "version-remind of a version must exit 0 on a machine where "
               "the data home is not yet made",
               seen);
      }
      const std::optional<std::string> bytes = sentinel_bytes(home_);
      // The record is sought without its first character and anywhere in the sentinel, so other
      // content in front of it does not fail the case.
      if (!bytes ||
          bytes->find(compact_record(value).substr(1)) == std::string::npos) {
        breach("remind-recorded",
               fmt::format("the sentinel must hold the compact record of {}",
                           value),
               seen);
      }
    } else {
      // Exactly 1 is required; another non-zero status is a breach too.
      if (output.status.code() != 1) {
        breach("remind-refused", "version-remind of no version must exit 1",
               seen);
      }
      if (sentinel_bytes(home_)) {
        breach("remind-refused", "a refused version-remind writes no sentinel",
               seen);
      }
    }
    // Runs after a refused command as well, which may have made folders before it gave up.
    check_made_folders(seen);
  }

  void first_idle() {
    const testkit::CapturedOutput output =
        capture(idle_run(), "yeb hook-idle subprocess (under a umask)");
    const std::string seen = seen_text(output);
    if (!output.status.success() ||
        !is_blank(output_text(output.stdout_bytes))) {
      breach("exit-status", "hook-idle must exit 0 and print nothing", seen);
    }
    if (sentinel_bytes(home_)) {
      breach("silent-guard",
             "hook-idle with no perch to match leaves the sentinel as it was "
             "(absent)",
             seen);
    }
    check_made_folders(seen);
  }

  // The folders from the scratch folder down to the data home that the run
  // made: the user's own, mode 0700 whatever the umask.
  void check_made_folders(const std::string& seen) const {
    // Climbs from the data home and stops below the scratch folder, which the fixture made itself.
    // The walk ends because home_ was built by appending to root_.path().
    for (fs::path folder = home_; folder != root_.path();
         folder = folder.parent_path()) {
      struct stat info {};
      // A folder yeb did not make is no breach, and the walk goes on to the parents. lstat does
      // not follow links, so a symbolic link in a folder's place fails the S_ISDIR test.
      if (::lstat(folder.c_str(), &info) != 0) continue;
      if (!S_ISDIR(info.st_mode) || (info.st_mode & 07777) != 0700 ||
          info.st_uid != ::geteuid()) {
        breach("made-folder-mode",
               fmt::format("a folder yeb makes must be a folder of the user's "
                           "own of mode 0700 whatever the umask; {} is of "
                           "mode {:04o}",
                           folder.string(), info.st_mode & 07777),
               seen);
      }
    }
  }

  void lay_perch() const {
    const fs::path perch = home_ / "yebery" / std::string(kPerch);
    // Listed outermost first, because create_directory makes one level only. Two levels above
    // home_ are enough for the at most two missing parents that draw_machine picks; a larger range
    // there needs more entries here.
    for (const fs::path& folder :
         {home_.parent_path().parent_path(), home_.parent_path(), home_,
          home_ / "yebery", perch}) {
      // With no missing parents the grandparent of home_ lies above the scratch folder. Its
      // shorter path is how it is recognised and left alone.
      if (folder.string().size() < root_.path().string().size()) continue;
      // Folders yeb already made keep their mode, so the later runs meet them as yeb left them.
      if (fs::exists(folder)) continue;
      fs::create_directory(folder);
      // Sets 0700 outright, since the mode create_directory gives depends on the test process's
      // umask.
      fs::permissions(folder, fs::perms::owner_all);
    }
    testkit::write_file(perch / "info.json",
                        fmt::format(R"({{"yeb_id":"{}","session_id":"{}"}})",
                                    kPerch, kSession));
    testkit::write_file(perch / "ready", "");
  }

  // Must stay declared before home_, whose initialiser reads its path.
  testkit::ScratchFolder root_;
  Draw draw_;
  fs::path home_;
  fs::path plugin_root_;
  std::vector<std::string> history_;
  std::string current_;
};

// These must match the labels built in draw_machine letter for letter. Umasks 0002 and 0027 are
// drawn too but are not listed.
constexpr std::array<std::string_view, 10> kFirstRunClasses{
    "umask 0000",
    "umask 0022",
    "umask 0077",
    "first version-remind",
    "first version-remind rejected",
    "first hook-idle",
    "data home's parent missing",
    "only the data home missing",
    "first version-remind, umask 0000",
    "first version-remind, a parent missing"};

Draw draw_machine() {
  Draw draw;
  // inRange narrows its range at small sizes, so without the resize to 100 early runs would favour
  // the first umasks.
  draw.umask = kUmasks[*rc::gen::resize(
      100, rc::gen::inRange<std::size_t>(0, kUmasks.size()))];
  // The weights add up to 10, so about six draws in ten start with an accepted version-remind, the
  // only start that owes an announcement. This must be drawn before missing_parents, which depends
  // on it.
  draw.first = *rc::gen::weightedElement<First>(
      {{6, First::remind}, {2, First::remind_rejected}, {2, First::idle}});
  // A first hook-idle meets the home itself missing, its parent there: a
  // host's wrapper around the hook may work beside the data home.
  draw.missing_parents = draw.first == First::idle
                             ? 0
                             : *rc::gen::resize(100, rc::gen::inRange(0, 3));
  draw.reminded =
      std::string(*rc::gen::resize(100, rc::gen::elementOf(kReminded)));
  const std::string first =
      std::array{"first version-remind", "first version-remind rejected",
                 "first hook-idle"}[static_cast<std::size_t>(draw.first)];
  const std::string mask = fmt::format("umask {:04o}", draw.umask);
  std::vector<std::string> labels{mask, first,
                                  draw.missing_parents > 0
                                      ? "data home's parent missing"
                                      : "only the data home missing"};
  // Pairs the command with its conditions, as in "first version-remind, umask 0000", so that a
  // combination can be required and not just its two halves.
  labels.push_back(first + ", " + mask);
  if (draw.missing_parents > 0) labels.push_back(first + ", a parent missing");
  tag(labels);
  return draw;
}

void property_first_runs_on_a_machine_leave_a_usable_home() {
  check_property(
      {.name = "property_first_runs_on_a_machine_leave_a_usable_home",
       .ci_runs = 30,
       .required_classes = kFirstRunClasses},
      [] {
        const Draw draw = draw_machine();
        // Declared before machine, so it outlives it: the machine is destroyed while the lock
        // object still exists.
        auto lock = env_lock.take();
        Machine machine(draw);
        machine.run_first();
        machine.run_later();
      });
}

constexpr std::array kCases{
    harness::make_case<&property_first_runs_on_a_machine_leave_a_usable_home>(
        "property_first_runs_on_a_machine_leave_a_usable_home")
        .of_kind(harness::CaseKind::integration),
};
// A new case must be inserted in name order or the build stops here.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span copies nothing; it stays valid because kCases has static storage.
const std::span<const harness::CaseDescriptor> kFirstRunCases{kCases};

}  // namespace version_changelog::contract
