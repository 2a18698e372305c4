// File: harness/src/report/console_lines.hpp
//
// The console's standard output and error while cases run on several
// workers and the harness holds descriptors 1 and 2 (RawOutputForwarding):
// the report and the raw bytes that cases write to 1 and 2 reach the
// console through this alone, under one lock, so that neither cuts a line
// of the other. The report's text goes out as it is flushed, whole however
// long. Raw text goes out in whole lines between the report's: a partial
// raw line waits for its end (or until it is kLongestRawLine long), and
// while the report has a line open (the terse format's line of outcome
// characters), raw lines wait for that line to end, up to kMostWaiting
// bytes, past which the report's line is ended early. A raw line forced
// out unfinished is ended with a line break before the report writes
// again. The report (write_report, write_error) is written from one
// thread, raw bytes (forward, flush_raw) from another. Until the first raw
// byte comes the report writes without the lock, so that a run whose
// cases write nothing raw pays for no lock per flush.
//
//   ConsoleLines lines(console_out_fd, console_err_fd);
//   lines.forward(ConsoleLines::Stream::out, bytes);  // the forwarding thread
//   if (int error = lines.write_report(text)) ...;     // the report

#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace harness::detail {

class ConsoleLines {
 public:
  enum class Stream { out, err };

  //! A raw line longer than this goes out before its end.
  static constexpr std::size_t kLongestRawLine = std::size_t{1} << 20;
  //! Raw text that may wait for the report's open line to end.
  static constexpr std::size_t kMostWaiting = std::size_t{8} << 20;

  //! Writes to the console's `out_fd` and `err_fd`, which must stay open
  //! as long as this lives.
  ConsoleLines(int out_fd, int err_fd) : out_(out_fd), err_(err_fd) {}
  ConsoleLines(const ConsoleLines&) = delete;
  ConsoleLines& operator=(const ConsoleLines&) = delete;

  //! Writes the report's text to standard output; 0, or the errno of the
  //! write that failed.
  int write_report(std::string_view text);
  //! Bytes a case wrote to descriptor 1 or 2, as they come. A console
  //! that cannot be written drops them: the report says why.
  void forward(Stream stream, std::string_view bytes);
  //! A line of the run's own ("error: ...") on standard error.
  void write_error(std::string_view line);
  //! Writes every raw byte still held, unfinished lines too.
  void flush_raw();

 private:
  struct RawStream {
    explicit RawStream(int console_fd) : fd(console_fd) {}
    const int fd;
    //! Whole lines waiting for the report's open line to end.
    std::string waiting;
    //! The start of a line whose end has not come yet.
    std::string unfinished;
    //! The console's last raw text on this stream ended inside a line.
    bool inside_line = false;
  };

  RawStream& raw(Stream stream) { return stream == Stream::out ? out_ : err_; }
  //! The report's write; needs the lock, or no raw byte come yet.
  int put_report(std::string_view text);
  //! Before the first raw byte: from then on the report takes the lock.
  void take_over_from_report();
  void emit(RawStream& stream, std::string_view text);
  void release_waiting();
  void end_raw_line(RawStream& stream);

  std::mutex mutex_;
  RawStream out_;             // guarded by mutex_
  RawStream err_;             // guarded by mutex_
  bool report_open_ = false;  // guarded by mutex_
  //! Set by the raw side before its first write.
  std::atomic<bool> raw_came_{false};
  //! Set by the report side while it writes without the lock.
  std::atomic<bool> report_unlocked_{false};
};

}  // namespace harness::detail
