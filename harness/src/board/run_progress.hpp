// File: harness/src/board/run_progress.hpp
//
// How far a supervised run has come, kept in memory the supervisor shares
// with each runner it starts, so that a runner that a case ended can be
// followed by a fresh one that goes on where it stopped. Per case of the
// table, a few stores without a system call: that it began and how it
// ended (by the worker running it, with the text of its outcome when it
// has some, the one system call), and that its start and finish lines
// are out (by the main thread, just before the one write of their batch,
// which a process that ends meanwhile still completes), with its duration
// and its place in the order of finishes. A handler that ends the process
// lets the batch being written finish first. The text is appended after
// the fixed part. The supervisor adds
// there the failure of each case that was running when a runner ended,
// and a fresh runner reads it all back (Resume) to report every case once.
//
//   // supervisor, before the first runner:
//   UniqueFd progress = create_progress(cases.size());
//   // runner, main thread, once a batch of lines is written:
//   plan.progress->finish_shown(outcome);

#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "posix/unique_fd.hpp"
#include "run/case_outcome.hpp"

namespace harness::detail {

//! What the runners before this one left: the report to complete.
struct Resume {
  //! The report's header is out already.
  bool header_shown = false;
  //! Cases whose finish is out (the runner replays them in the order they
  //! were to run).
  std::vector<CaseOutcome> shown;
  //! By place in `shown`: reported without running (ignored); the runner
  //! makes that outcome again.
  std::vector<bool> shown_never_began;
  //! Cases that began but whose finish is not out: a case that ended a
  //! runner (failed by the supervisor), or one that ended just before.
  struct Pending {
    CaseOutcome outcome;
    bool start_shown = false;
    //! Its start shown, never begun (ignored, or its outcome lost): the
    //! runner reports it as it would have.
    bool never_began = false;
  };
  std::vector<Pending> pending;
  //! By table index: the case began in an earlier runner and never runs
  //! again.
  std::vector<bool> done;
  //! The table `done` is indexed by.
  std::span<const CaseDescriptor> table;
  std::optional<std::uint64_t> shuffle_seed;
};

//! The index of `descriptor` in `table`, or past its end for a case of
//! another table (a run inside a case): the addresses, compared as numbers.
inline std::size_t table_index(std::span<const CaseDescriptor> table,
                               const CaseDescriptor& descriptor) {
  return (reinterpret_cast<std::uintptr_t>(&descriptor) -
          reinterpret_cast<std::uintptr_t>(table.data())) /
         sizeof(CaseDescriptor);
}

//! The fixed part of the shared progress (run_progress.cpp).
struct ProgressHeader;

//! The runner's side, one per process, kept by its board (run_board.hpp);
//! every function is a no-op when no progress was handed down, and none
//! makes a system call but for an outcome that carries text.
class RunProgress {
 public:
  RunProgress() = default;
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  //! Maps the progress the supervisor created; call once, before any
  //! worker starts.
  void attach(int fd, std::span<const CaseDescriptor> table);
  //! Inline: the main thread asks once per batch of events.
  bool attached() const { return cases_ != nullptr; }

  //! On the worker's thread, as the case at `table_index` ends (the board
  //! names a case while it runs); the text of an outcome that has some is
  //! appended at once. Inline, as the two below: a few stores per case.
  void case_ended(std::size_t table_index, const CaseOutcome& outcome) {
    if (cases_ == nullptr) return;
    // Here, not with the lines: the worker may end the next case's process
    // before the main thread has reported this one.
    if (!outcome.message.empty() || !outcome.output.empty()) {
      append_text(table_index, outcome);
    }
    CaseProgress& entry = cases_[table_index];
    entry.duration_ns.store(outcome.duration.count(),
                            std::memory_order_relaxed);
    entry.state.store(static_cast<std::uint8_t>(
                          kEnded + static_cast<std::uint8_t>(outcome.result)),
                      std::memory_order_release);
  }

  //! On the main thread, around a batch of lines and their marks: a case
  //! that ends the process through a handler waits for the batch
  //! (end_in_step), so no line is out without its mark.
  void begin_lines() {
    // Sequentially consistent, as in end_in_step: one sees the other.
    writing_lines_.store(1);
    if (ending_.load() != 0) stop_writing();
  }
  void end_lines() { writing_lines_.store(0); }
  //! In a handler about to end the process (async-signal-safe): lets the
  //! main thread finish the batch it is writing, up to a bound, and keeps
  //! it from starting another.
  void end_in_step();

  //! On the main thread, as the lines go out.
  void header_shown();
  //! A case of another table (a run inside a case) is not this run's.
  void start_shown(const CaseDescriptor& descriptor) {
    const std::size_t index = table_index(table_, descriptor);
    if (index >= table_.size()) return;
    cases_[index].shown.store(kStartShown, std::memory_order_relaxed);
  }
  void finish_shown(const CaseOutcome& outcome) {
    const std::size_t index = table_index(table_, *outcome.descriptor);
    if (index >= table_.size()) return;
    CaseProgress& entry = cases_[index];
    // A case that began has its result, duration and text from its end
    // (case_ended); one that never began is made again (not run).
    // A finish shown stands for its start too.
    entry.shown.store(kStartShown | kFinishShown, std::memory_order_release);
  }
  void note_shuffle_seed(std::uint64_t seed);

  //! What earlier runners of this run left; empty in the first runner.
  std::optional<Resume> resume() const;

  //! One case's progress, in the shared memory.
  struct CaseProgress {
    //! Written by the worker running the case as it ends: kEnded plus the
    //! result.
    std::atomic<std::uint8_t> state;
    //! Written by the main thread, with the lines: kStartShown, then
    //! kFinishShown with it.
    std::atomic<std::uint8_t> shown;
    std::atomic<std::int64_t> duration_ns;
  };
  static constexpr std::uint8_t kEnded = 2;
  static constexpr std::uint8_t kStartShown = 1;
  static constexpr std::uint8_t kFinishShown = 2;

 private:
  void append_text(std::size_t table_index, const CaseOutcome& outcome);
  //! The process is ending: writes nothing more.
  [[noreturn]] void stop_writing();

  // Set once by attach, before any worker starts, then only read.
  ProgressHeader* header_ = nullptr;
  int fd_ = -1;
  bool resumed_ = false;
  CaseProgress* cases_ = nullptr;
  std::span<const CaseDescriptor> table_;
  // The thread that writes the report.
  std::atomic<pid_t> lines_thread_{0};
  // Workers append records of their failures side by side.
  std::mutex append_mutex_;
  std::atomic<int> writing_lines_{0};
  std::atomic<int> ending_{0};
};

//! The supervisor's side: the shared progress of a run of `table_size`
//! cases, as a descriptor to hand down; empty when it cannot be made.
UniqueFd create_progress(std::size_t table_size);

//! Fails the case at `table_index`, which was running when its runner
//! ended, so that the next runner reports it and never runs it.
void fail_in_progress(int fd, std::size_t table_size, std::size_t table_index,
                      const std::string& message, const std::string& output);

//! Whether a runner has taken the progress up.
bool progress_began(int fd, std::size_t table_size);

}  // namespace harness::detail
