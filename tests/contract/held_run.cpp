#include "held_run.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "scenario_run.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// Long past what a run that is not blocked takes to end, ours or a script
// that starts a few programs on a loaded machine, and far within yeb's own
// wait for a lock: a second run still going then waits on the first.
constexpr auto kPlainlyBlocked = std::chrono::milliseconds(300);
constexpr auto kLookInterval = std::chrono::milliseconds(2);
// While the second run goes on, only another process's stop is looked for,
// which a few milliseconds more cost little.
constexpr auto kWaitInterval = std::chrono::milliseconds(10);

constexpr std::string_view kStopped = "--- stopped by SIGSTOP ---";

// The trace read as it grows: which process shows first, how many calls of
// the point's name each has entered, and which has just been stopped.
class StopReader {
 public:
  StopReader(fs::path trace, TracedCall point)
      : trace_(std::move(trace)), point_(std::move(point)) {}

  struct Stop {
    pid_t pid = 0;
    //! The point's process, at the point's call.
    bool at_point = false;
  };

  //! The processes stopped since the last look.
  std::vector<Stop> look() {
    // Opened once strace has made it, then read on from where the last
    // look stopped.
    if (!file_.is_open()) file_.open(trace_, std::ios::binary);
    if (!file_.is_open()) return {};
    file_.clear();
    file_.seekg(0, std::ios::end);
    const std::streamoff size = file_.tellg();
    if (size <= read_) return {};
    std::string fresh(static_cast<std::size_t>(size - read_), '\0');
    file_.seekg(read_);
    file_.read(fresh.data(), static_cast<std::streamsize>(fresh.size()));
    fresh.resize(static_cast<std::size_t>(file_.gcount()));
    read_ += static_cast<std::streamoff>(fresh.size());
    partial_ += fresh;
    std::vector<Stop> stops;
    std::size_t start = 0;
    for (std::size_t end;
         (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      if (auto stop = read_line(
              std::string_view(partial_).substr(start, end - start))) {
        stops.push_back(*stop);
      }
    }
    partial_.erase(0, start);
    return stops;
  }

 private:
  std::optional<Stop> read_line(std::string_view line) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos) return std::nullopt;
    const std::string pid(line.substr(0, digits));
    // strace pads the process number to five places.
    const std::size_t name_at = line.find_first_not_of(' ', digits);
    if (name_at == std::string_view::npos) return std::nullopt;
    if (line.substr(name_at) == kStopped) {
      const auto ordinal = std::ranges::find(processes_, pid);
      return Stop{.pid = static_cast<pid_t>(std::atoi(pid.c_str())),
                  .at_point = ordinal - processes_.begin() == point_.process &&
                              counts_[pid] == point_.nth};
    }
    // "PID name(" enters a call; "PID <... name resumed>" goes on with one.
    if (line[name_at] == '<' || line[name_at] == '-' || line[name_at] == '+') {
      return std::nullopt;
    }
    const std::size_t open = line.find('(', name_at);
    if (open == std::string_view::npos) return std::nullopt;
    if (std::ranges::find(processes_, pid) == processes_.end()) {
      processes_.push_back(pid);
    }
    if (line.substr(name_at, open - name_at) == point_.name) ++counts_[pid];
    return std::nullopt;
  }

  fs::path trace_;
  TracedCall point_;
  std::ifstream file_;
  std::streamoff read_ = 0;
  std::string partial_;
  std::vector<std::string> processes_;
  std::map<std::string, int> counts_;
};

// A run on a thread of its own, its output or its failure kept for later.
class RunAside {
 public:
  RunAside(const testkit::Command& run, std::string_view failure_text,
           const std::function<std::string()>& context)
      : thread_([this, run, text = std::string(failure_text), context] {
          try {
            output_ = capture_bounded(run, text, context);
          } catch (...) {
            error_ = std::current_exception();
          }
          ended_ = true;
        }) {}

  bool ended() const noexcept { return ended_; }

  //! Waits for the run; rethrows its failure.
  testkit::CapturedOutput result() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
    return std::move(output_);
  }

 private:
  testkit::CapturedOutput output_{testkit::ExitStatus::exited(0), {}, {}};
  std::exception_ptr error_;
  std::atomic<bool> ended_{false};
  std::jthread thread_;
};

// Lets a stopped process go on; every way out of a held run passes here,
// so that nothing stays stopped until its bound.
void let_go(pid_t pid) { ::kill(pid, SIGCONT); }

class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(pid_t& held) : held_(held) {}
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() {
    if (held_ != 0) let_go(held_);
  }

 private:
  pid_t& held_;
};

}  // namespace

std::vector<std::string> stop_options(const TracedCall& point) {
  return {"-e", fmt::format("inject={}:signal=SIGSTOP:when={}", point.name,
                            point.nth)};
}

HeldPair run_while_held(const HeldRuns& runs,
                        const std::function<std::string()>& context) {
  // What a trace already there says is of another run.
  std::error_code ignored;
  fs::remove(runs.trace, ignored);
  StopReader reader(runs.trace, runs.point);
  HeldPair pair;
  // The held process, 0 once it is let go on (or before it is held).
  pid_t held = 0;
  std::optional<RunAside> second;
  {
    RunAside first(runs.first, runs.first_text, context);
    const ReleaseOnExit release(held);
    // Every stop but the point's is let go on at once; the point's only
    // once the second run has ended or plainly waits.
    const auto look = [&] {
      for (const StopReader::Stop& stop : reader.look()) {
        if (stop.at_point && !pair.held) {
          held = stop.pid;
          pair.held = true;
        } else {
          let_go(stop.pid);
        }
      }
    };
    while (!first.ended() && held == 0) {
      std::this_thread::sleep_for(kLookInterval);
      look();
    }
    if (held != 0) {
      second.emplace(runs.second, runs.second_text, context);
      const auto since = std::chrono::steady_clock::now();
      while (!second->ended() &&
             std::chrono::steady_clock::now() - since < kPlainlyBlocked) {
        std::this_thread::sleep_for(kWaitInterval);
        look();
      }
      pair.second_waited = !second->ended();
      let_go(std::exchange(held, 0));
    }
    while (!first.ended()) {
      std::this_thread::sleep_for(kLookInterval);
      look();
    }
    pair.first = first.result();
  }
  pair.second = second
                    ? second->result()
                    : capture_bounded(runs.second, runs.second_text, context);
  return pair;
}

}  // namespace version_changelog::contract
