// File: harness/src/board/run_board.hpp
//
// The memory that the process running the cases (the runner) shares with
// the process watching it (the supervisor, supervisor.hpp). The runner
// writes on it, without a system call, what a supervisor needs once the
// runner is gone: which case each worker runs and since when, the last
// 64 KiB that case's capture took, whether the report is complete and what
// status it stands for, and whether an in-process handler has already named
// the case that ended the process. Raw writes to descriptors 1 and 2, which
// one worker captures in a file (DescriptorCapture), go to a second shared
// file that the supervisor reads afterwards. Both are memfds the supervisor
// creates: a forked runner holds them already, an isolated run's worker is
// handed them with its channel (case_worker.hpp).
//
//   // runner: once, before any worker starts, in the run's entry, which
//   // hands the board to the run context and the run
//   detail::RunBoard board;
//   board.attach(files, cases, workers);
//   // supervisor: after the runner has ended
//   auto seen = detail::read_board(board_fd, true);

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/run_progress.hpp"
#include "harness/case.hpp"
#include "run/case_outcome.hpp"

namespace harness::detail {

//! The shared files a supervisor gives its runner, all close-on-exec, so
//! that nothing the cases start holds them.
struct BoardFiles {
  int board = -1;
  int descriptors = -1;
  //! The run's progress (run_progress.hpp); -1 for an isolated run's
  //! worker, which has none to keep.
  int progress = -1;
  //! The supervisor: the runner ends when it is gone.
  pid_t supervisor = 0;
};

//! The fixed part of the shared board (run_board.cpp).
struct BoardHeader;

//! What each worker slot keeps of its case's capture: the tail.
inline constexpr std::size_t kSlotTextBytes = 64 * 1024;

//! The runner's side, one per process, owned by the run's entry and handed
//! to who needs it: the run context (raw descriptor writes), the runner
//! (progress) and each case's run (its worker slot). Every function is a
//! no-op in a process that is not a supervised runner, and all but attach
//! are async-signal-safe.
class RunBoard {
 public:
  RunBoard() = default;
  //! Leaves process_board() empty.
  ~RunBoard();
  RunBoard(const RunBoard&) = delete;
  RunBoard& operator=(const RunBoard&) = delete;

  //! In a runner: sets the board up in `files`. Call before any worker
  //! starts; `table` is the case table the indices refer to. Ends the
  //! process at once when the supervisor is already gone.
  void attach(const BoardFiles& files, std::span<const CaseDescriptor> table,
              std::size_t workers);
  //! The shared file for one worker's raw descriptor writes, or -1.
  int descriptor_file() const { return descriptors_fd_; }
  //! The run's progress, for a runner that a fresh one may follow; null
  //! when none was handed down.
  RunProgress* progress() {
    return progress_.attached() ? &progress_ : nullptr;
  }

  //! The calling thread starts `descriptor`'s case: its table index, or -1
  //! when the board does not follow it (no board, a case of another table,
  //! no slot left).
  std::int64_t case_started(const CaseDescriptor& descriptor);
  //! The calling thread's case, which case_started followed, has ended.
  static void case_ended();
  //! Adds captured text of the case on the calling thread. Static: the
  //! slot is the calling thread's own, taken by case_started.
  static void mirror(std::string_view text);
  //! An in-process handler has named the case that ends the process.
  void note_end_explained();
  //! The report is out, standing for exit status `status`. `abandoned`: a
  //! case still runs past its time limit, and the process ends without it.
  void report_complete(int status, bool abandoned);

 private:
  // Set once by attach, before any worker starts, then only read.
  BoardHeader* header_ = nullptr;
  std::span<const CaseDescriptor> table_;
  int descriptors_fd_ = -1;
  RunProgress progress_;
};

//! The one place a path that cannot be handed the board reaches it: a
//! handler that ends the process (fatal_end.hpp) and the entry's last
//! error line. The attached board of this process, or null; set by
//! attach, emptied as the board goes.
RunBoard* process_board() noexcept;

//! Names the calling thread's case on the board while it lives.
class [[nodiscard]] BoardCaseMark {
 public:
  BoardCaseMark(RunBoard* board, const CaseDescriptor& descriptor)
      : board_(board),
        index_(board != nullptr ? board->case_started(descriptor) : -1) {}
  ~BoardCaseMark() {
    if (index_ >= 0) RunBoard::case_ended();
  }
  BoardCaseMark(const BoardCaseMark&) = delete;
  BoardCaseMark& operator=(const BoardCaseMark&) = delete;

  //! The case has come to `outcome` (run_progress.hpp).
  void ended(const CaseOutcome& outcome) {
    if (index_ < 0) return;
    if (RunProgress* progress = board_->progress()) {
      progress->case_ended(static_cast<std::size_t>(index_), outcome);
    }
  }

 private:
  RunBoard* board_;
  std::int64_t index_;
};

//! The supervisor's reading of the board.
struct BoardView {
  struct Running {
    std::size_t table_index;
    //! monotonic_ns() as it started.
    std::int64_t started_ns;
    //! The tail of its capture, and how many bytes came before it.
    std::string text;
    std::uint64_t cut_bytes = 0;

    //! The text, after "[N earlier bytes not kept]" when it was cut.
    std::string kept_text() const;
  };
  std::vector<Running> running;
  bool report_complete = false;
  int report_status = 0;
  bool abandoned = false;
  bool end_explained = false;
};

//! CLOCK_MONOTONIC in nanoseconds: the clock of the board's start times,
//! which a supervisor compares with its own readings. Async-signal-safe.
std::int64_t monotonic_ns();

//! Reads the board the runner left in `board_fd`; an empty view when the
//! runner never set it up. `with_text`: copy each running case's capture.
BoardView read_board(int board_fd, bool with_text);

}  // namespace harness::detail
