// File: harness/src/capture/raw_output_forwarding.hpp
//
// With several workers, what cases write straight to descriptors 1 and 2
// (write(1, ...), a library, a program a case starts without pipes of its
// own, a thread it leaves running) cannot be given to one case, and written
// to the console directly it would land inside the report's lines. For the
// run, 1 and 2 point at two pipes instead, and one thread forwards what
// comes out of them to ConsoleLines, which writes it to the console between
// the report's lines. The thread sleeps in poll(2) until a case writes, so a
// run whose cases write nothing this way pays for the set-up alone.
//
// When this goes, 1 and 2 get the console back first; then what the pipes
// still hold is forwarded, unfinished lines too, and the thread ends without
// waiting for the pipes to close: a thread or child a case left writing
// cannot hold up the run's end (it writes to the console directly from
// then on). Built and destroyed on the main thread while no case runs.
//
//   RawOutputForwarding forwarding(lines, console_out_fd, console_err_fd);
//   ... run the cases ...

#pragma once

#include <sys/types.h>

#include <memory>
#include <thread>

#include "posix/unique_fd.hpp"
#include "report/console_lines.hpp"

namespace harness::detail {

class RawOutputForwarding {
 public:
  //! Points descriptors 1 and 2 at the pipes. `console_out` and
  //! `console_err` are the console's, and stay open as long as this lives.
  //! Throws std::system_error.
  RawOutputForwarding(ConsoleLines& lines, int console_out, int console_err);
  ~RawOutputForwarding();
  RawOutputForwarding(const RawOutputForwarding&) = delete;
  RawOutputForwarding& operator=(const RawOutputForwarding&) = delete;

  //! Copies what the pipes hold to the console at once, for a process
  //! that ends here; what the forwarding thread holds already (an
  //! unfinished line) is lost. Async-signal-safe; does nothing while no
  //! forwarding is in place.
  static void forward_waiting_now() noexcept;

 private:
  void forward();
  //! Forwards one read of `fd`; read(2)'s result.
  ssize_t forward_once(int fd, ConsoleLines::Stream stream);

  ConsoleLines& lines_;
  const int console_out_;
  const int console_err_;
  UniqueFd out_pipe_;
  UniqueFd err_pipe_;
  UniqueFd wake_;
  std::unique_ptr<char[]> buffer_;
  std::thread thread_;
};

}  // namespace harness::detail
