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
//   RunProgress::finish_shown(outcome);

#pragma once

#include <cstddef>
#include <cstdint>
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
  //! Cases whose finish is out, in the order they finished.
  std::vector<CaseOutcome> shown;
  //! Cases that began but whose finish is not out: a case that ended a
  //! runner (failed by the supervisor), or one that ended just before.
  struct Pending {
    CaseOutcome outcome;
    bool start_shown = false;
    //! Reported without running (ignored): the runner says so again.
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

//! The runner's side; every function is a no-op when no progress was
//! handed down, and none makes a system call but for an outcome that
//! carries text.
class RunProgress {
 public:
  //! Maps the progress the supervisor created; call once, before any
  //! worker starts.
  static void attach(int fd, std::span<const CaseDescriptor> table);
  static bool attached();

  //! On the worker's thread, as the case at `table_index` starts and ends;
  //! the text of an outcome that has some is appended at once.
  static void case_begun(std::size_t table_index);
  static void case_ended(std::size_t table_index, const CaseOutcome& outcome);

  //! On the main thread, around a batch of lines and their marks: a case
  //! that ends the process through a handler waits for the batch
  //! (end_in_step), so no line is out without its mark.
  static void begin_lines();
  static void end_lines();
  //! In a handler about to end the process (async-signal-safe): lets the
  //! main thread finish the batch it is writing, up to a bound, and keeps
  //! it from starting another.
  static void end_in_step();

  //! On the main thread, as the lines go out.
  static void header_shown();
  static void start_shown(const CaseDescriptor& descriptor);
  static void finish_shown(const CaseOutcome& outcome);
  static void note_shuffle_seed(std::uint64_t seed);

  //! What earlier runners of this run left; empty in the first runner.
  static std::optional<Resume> resume();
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
