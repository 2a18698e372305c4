// File: tests/contract/kill_points.hpp
//
// Kills of a yeb run at chosen system calls of its write sequence, as
// yeb/crash/crash_points.sh makes them: one undisturbed run traced with
// strace (children followed, since the yeb judged may be a script that
// starts others), its calls that write to the data home or TMPDIR listed
// (openat/open/creat with a write flag, write, pwrite64, writev, rename*,
// unlink*, link*, mkdir*, rmdir, fsync, fdatasync, ftruncate, truncate),
// and a second run that strace holds on entry of the chosen call, at which
// moment the whole process group (strace and every traced process) is
// killed with SIGKILL. Held on entry, the call never runs.
//
// strace counts `when=K` per process and per system call: every process
// that enters its K-th call of S is held, not only the one meant. So a
// point is the K-th call of S by the N-th process to show in the trace,
// and the watcher kills only when the killed run's own trace shows that
// process held at its K-th call of S. A point that is the first in the
// run to be any process's K-th call of S is held long; any other is held
// briefly, so that each process held before it goes on after a short
// wait.
//
//   const std::vector<TracedCall> calls = traced_write_calls(trace, roots);
//   Command run = under_strace(strace, trace_options(trace2) +
//   hold_options(p), scenario_command(s, home, elsewhere));
//   const KilledRun killed = run_killed_at(run, calls[i], trace2, context);

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/child_process.hpp"

namespace version_changelog::contract {

//! The strace program, or nothing when it is not installed.
std::optional<std::filesystem::path> find_strace();

//! `run` (a yeb run as scenario_command builds it) under strace with
//! `options` in front, with run's environment and input; bounded like
//! every run.
testkit::Command under_strace(const std::filesystem::path& strace,
                              const std::vector<std::string>& options,
                              const testkit::Command& run);

//! The options that trace every call of the write sequence (and the
//! starts of processes) to `trace`, descriptors shown with their paths.
std::vector<std::string> trace_options(const std::filesystem::path& trace);

struct TracedCall {
  //! strace's name of the call, as -e inject takes it.
  std::string name;
  //! Its count among the calls of `name` by its process, from 1.
  int nth = 0;
  //! Its process: the N-th to show in the trace, from 0.
  int process = 0;
  //! No process entered its nth call of `name` before it.
  bool first = true;
  //! The trace line.
  std::string line;
};

//! The calls of the trace at `trace` that write under one of `roots`, in
//! the order they were entered.
std::vector<TracedCall> traced_write_calls(
    const std::filesystem::path& trace,
    const std::vector<std::filesystem::path>& roots);

//! The options that trace, beside the write sequence, every call that
//! reads or locks (opens for reading, read, pread64, flock, fcntl), so that
//! a run can be held between its reads, its lock and its writes.
std::vector<std::string> access_trace_options(
    const std::filesystem::path& trace);

//! The calls of the trace at `trace` that name a path under one of
//! `roots`, reads and locks as well as writes, in the order they were
//! entered.
std::vector<TracedCall> traced_home_calls(
    const std::filesystem::path& trace,
    const std::vector<std::filesystem::path>& roots);

//! Whether `call` changes a file (an open with a write flag, a write, a
//! rename, an unlink, a sync...), as traced_write_calls lists them.
bool writes(const TracedCall& call);

//! What `call` writes, as the trace names it: the path of its descriptor
//! (write, fsync, ftruncate...), or every path it names (open, rename,
//! unlink, link...), so that a rename is told apart by its source too. A
//! database's journal, log and index count as the database.
std::string written_object(const TracedCall& call);

//! The indices of the calls that write another object than the call
//! before them (syncs passed over; each transaction of a database an
//! object of its own): the gaps between two writes to different files or
//! transactions, each named by the call after it. A kill held there has
//! the writes to the earlier object done and nothing of the later one.
std::vector<std::size_t> object_changes(const std::vector<TracedCall>& calls);

struct KilledRun {
  testkit::CapturedOutput output{testkit::ExitStatus::exited(0), {}, {}};
  //! The run was held at the point and killed there.
  bool killed_at_point = false;
  //! The run was killed where another process stood held long at its own
  //! nth call of the point's name (processes started in another order).
  bool killed_elsewhere = false;
};

//! The options that hold the process entering `point` (with
//! trace_options, so that the hold can be seen).
std::vector<std::string> hold_options(const TracedCall& point);

//! Starts `held_run` (under_strace with trace_options to `trace` and
//! hold_options of `point`, then yeb's arguments), watches its trace, and
//! kills its whole process group with SIGKILL once a process is held at
//! `point`, or once another process has stood held long at its own nth
//! call of the point's name; a run that never reaches the point ends as
//! it would. A run
//! past its bound is a hang (PropertyBreach "rule no-hang broken", naming
//! the run by `failure_text`, with `context()` after it).
KilledRun run_killed_at(const testkit::Command& held_run,
                        const TracedCall& point,
                        const std::filesystem::path& trace,
                        std::string_view failure_text,
                        const std::function<std::string()>& context);

}  // namespace version_changelog::contract
