// File: harness/src/report/console.hpp
//
// The report's way to standard output, turning a failed write into
// ConsoleError, which ends the run with "error: io error when listing
// tests: ..." (for the report and the listing alike) or "error: io error
// when writing the usage text: ..." and status 101. On a C stream it writes
// through the stream that std::cout and forwarded case output share, so their
// order holds. On a descriptor (a capturing run's copy of descriptor 1,
// with one worker, when no case writes to the console) it gathers text and
// writes it at each flush in whole lines, one write(2) for up to PIPE_BUF
// bytes of them; a longer line goes alone in as few writes as the kernel
// takes. With several workers it gathers the same way and hands each flush
// to ConsoleLines, which keeps the raw output of cases out of its lines.
//
//   console.write("test ", name, " ... ");
//   console.write_colored("ok", Color::green);

#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "report/console_lines.hpp"

namespace harness::detail {

//! What a console is made to write, which its errors name.
enum class Writing { report, listing, usage_text };

class ConsoleError : public std::runtime_error {
 public:
  //! "io error when listing tests: <error>", or "... when writing the
  //! usage text: ..." for the usage text.
  ConsoleError(Writing writing, const std::string& error);
};

enum class Color { green, red, yellow };

class Console {
 public:
  Console(std::FILE* file, bool colored, Writing writing = Writing::report)
      : file_(file), colored_(colored), writing_(writing) {}
  Console(int fd, bool colored) : fd_(fd), colored_(colored) {}
  Console(ConsoleLines& lines, bool colored)
      : lines_(&lines), colored_(colored) {}

  template <typename... Parts>
  void write(const Parts&... parts) {
    (write_text(std::string_view(parts)), ...);
  }
  void write_colored(std::string_view text, Color color);
  //! Pushes what was written to the terminal or pipe; while flushes are
  //! held, at the release instead.
  void flush();
  //! Holds flushes while the runner reports a batch of events that
  //! happened together, so that the batch costs one write, not one per
  //! case; release_flushes() flushes once if any flush was held.
  void hold_flushes() { holding_ = true; }
  void release_flushes();

 private:
  void write_text(std::string_view text);
  void write_pending();
  [[noreturn]] void raise_error(int code) const;

  std::FILE* file_ = nullptr;
  int fd_ = -1;
  ConsoleLines* lines_ = nullptr;
  //! Text not yet written to fd_ or lines_.
  std::string pending_;
  bool colored_;
  Writing writing_ = Writing::report;
  bool holding_ = false;
  bool flush_held_ = false;
};

}  // namespace harness::detail
