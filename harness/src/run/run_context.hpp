// File: harness/src/run/run_context.hpp
//
// Everything a run does to the process, in one place. From construction to
// destruction, and taken back in reverse order at the end:
//
// - SIGPIPE is caught by a handler that does nothing, so a report whose
//   reader went away turns into a write error the report names, not a
//   silent death. A caught signal, unlike an ignored one, is back at its
//   default in any program a case starts (exec resets it), and a child a
//   case forks gets the default at once (an atfork handler).
// - Backtraces of failing cases are on or off (VOR_BACKTRACE).
// - With capture on, std::cout, std::cerr, std::clog and C stdio's stdout
//   and stderr route each write by the writing thread (OutputRouting), and
//   with one worker descriptors 1 and 2 point at the case's capture
//   (DescriptorCapture); with several they point at pipes whose bytes are
//   forwarded to the console between the report's lines
//   (RawOutputForwarding, ConsoleLines). The report goes to copies of 1
//   and 2 taken before.
// - The handlers for a case that ends the process (FatalEndGuard): exit,
//   quick_exit, terminate, and the fatal signals, run on an alternate stack
//   that each worker sets up with WorkerThread. They act only in this
//   process, never in a child that a case forks.
//
// Only one run context exists at a time: a second one throws
// std::logic_error, since two would each take back what the other set.
// Built on the main thread while no case thread runs.
//
//   RunContext context({.capture = true, .one_worker = true});
//   Console console = context.report_console(colored);

#pragma once

#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "board/run_board.hpp"
#include "capture/descriptor_capture.hpp"
#include "capture/output_routing.hpp"
#include "capture/raw_output_forwarding.hpp"
#include "report/console.hpp"
#include "report/console_lines.hpp"
#include "run/fatal_end.hpp"

namespace harness::detail {

class [[nodiscard]] RunContext {
 public:
  struct Settings {
    bool capture = true;
    //! Cases run one at a time, so descriptors 1 and 2 can be captured;
    //! with several they are forwarded.
    bool one_worker = false;
    bool backtraces = false;
    //! Another process carries the run on past this one's end (a
    //! supervisor that starts a fresh runner, an isolated run's
    //! supervisor): a case that ends the process ends just it.
    bool carried_on = false;
    //! This process's board, when a supervisor follows it (run_board.hpp).
    RunBoard* board = nullptr;
  };

  //! Throws std::logic_error when another run context exists, and
  //! std::system_error when a descriptor or stream cannot be made.
  explicit RunContext(const Settings& settings);
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  //! Where the report goes: a copy of descriptor 1 while capturing,
  //! through ConsoleLines with several workers, else C stdio's stdout,
  //! which the report then shares with the cases.
  Console report_console(bool colored);
  //! Writes a line of the run's own ("error: ...") to the console's
  //! standard error.
  void write_error_line(std::string_view line);
  //! Gives descriptors 1 and 2 back to the console and forwards what the
  //! cases wrote to them, for a process that ends without this context's
  //! end (a case still runs past its time limit).
  void end_forwarding() { forwarding_.reset(); }
  //! The descriptor the report's console writes to while capturing (a
  //! copy of descriptor 1); -1 when it writes through C stdio's stdout.
  int report_fd() const { return routing_ ? routing_->console_out_fd() : -1; }
  //! Null unless descriptors 1 and 2 are captured.
  DescriptorCapture* descriptors() {
    return descriptors_ ? &*descriptors_ : nullptr;
  }
  //! The board of Settings, or null.
  RunBoard* board() const { return board_; }
  //! Null unless capturing.
  OutputRouting* routing() { return routing_ ? &*routing_ : nullptr; }

  //! What a worker thread sets up for the cases it runs: the alternate
  //! stack the fatal-signal handlers run on. Works with or without a run
  //! context.
  class [[nodiscard]] WorkerThread {
   public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

   private:
    std::unique_ptr<char[]> stack_;
    bool installed_ = false;
  };

 private:
  class SigpipeHandling {
   public:
    SigpipeHandling();
    ~SigpipeHandling();
    SigpipeHandling(const SigpipeHandling&) = delete;
    SigpipeHandling& operator=(const SigpipeHandling&) = delete;

   private:
    struct sigaction previous_ {};
  };

  class Exclusive {
   public:
    Exclusive();
    ~Exclusive();
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
  };

  // Declared in taking order.
  Exclusive exclusive_;
  SigpipeHandling sigpipe_;
  bool previous_backtraces_;
  RunBoard* const board_;
  std::optional<OutputRouting> routing_;
  std::optional<DescriptorCapture> descriptors_;
  std::optional<ConsoleLines> lines_;
  std::optional<RawOutputForwarding> forwarding_;
  std::optional<FatalEndGuard> fatal_end_;
};

}  // namespace harness::detail
