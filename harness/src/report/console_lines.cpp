#include "report/console_lines.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include "posix/system_call.hpp"

namespace harness::detail {

int ConsoleLines::write_report(std::string_view text) {
  if (text.empty()) return 0;
  // Until raw bytes come, the report is the console's only writer and
  // takes no lock: it says that it writes without one, then looks again;
  // the forwarding thread says that bytes came, then waits for such a
  // write to end (take_over_from_report). Of two such orders, at least one
  // side sees the other's.
  if (!raw_came_.load()) {
    report_unlocked_.store(true);
    if (!raw_came_.load()) {
      const int error = put_report(text);
      report_unlocked_.store(false);
      return error;
    }
    report_unlocked_.store(false);
  }
  const std::lock_guard lock(mutex_);
  return put_report(text);
}

void ConsoleLines::forward(Stream which, std::string_view bytes) {
  take_over_from_report();
  const std::lock_guard lock(mutex_);
  RawStream& stream = raw(which);
  stream.unfinished.append(bytes);
  const std::size_t last_break = stream.unfinished.rfind('\n');
  std::size_t ready = last_break == std::string::npos ? 0 : last_break + 1;
  if (stream.unfinished.size() - ready >= kLongestRawLine) {
    ready = stream.unfinished.size();
  }
  if (ready == 0) return;
  const std::string_view text(stream.unfinished.data(), ready);
  if (!report_open_) {
    emit(stream, text);
  } else {
    stream.waiting.append(text);
    if (out_.waiting.size() + err_.waiting.size() > kMostWaiting) {
      // Past this, holding more would only grow the process: the report's
      // line gives way.
      static_cast<void>(write_all(out_.fd, "\n", 1));
      report_open_ = false;
      release_waiting();
    }
  }
  stream.unfinished.erase(0, ready);
}

void ConsoleLines::write_error(std::string_view line) {
  const std::lock_guard lock(mutex_);
  end_raw_line(err_);
  static_cast<void>(write_all(err_.fd, line.data(), line.size()));
}

void ConsoleLines::flush_raw() {
  take_over_from_report();
  const std::lock_guard lock(mutex_);
  release_waiting();
  for (RawStream* stream : {&out_, &err_}) {
    emit(*stream, stream->unfinished);
    stream->unfinished.clear();
  }
}

int ConsoleLines::put_report(std::string_view text) {
  end_raw_line(out_);
  if (!write_all(out_.fd, text.data(), text.size())) return errno;
  report_open_ = text.back() != '\n';
  if (!report_open_ && (!out_.waiting.empty() || !err_.waiting.empty())) {
    release_waiting();
  }
  return 0;
}

void ConsoleLines::take_over_from_report() {
  if (raw_came_.load(std::memory_order_relaxed)) return;
  raw_came_.store(true);
  // The report may be inside a write begun without the lock; a console
  // that is slow to read can keep it there, so this sleeps, not spins.
  while (report_unlocked_.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void ConsoleLines::emit(RawStream& stream, std::string_view text) {
  if (text.empty()) return;
  // A console that cannot be written fails the report's next write too,
  // which says so.
  static_cast<void>(write_all(stream.fd, text.data(), text.size()));
  stream.inside_line = text.back() != '\n';
}

void ConsoleLines::release_waiting() {
  for (RawStream* stream : {&out_, &err_}) {
    emit(*stream, stream->waiting);
    stream->waiting.clear();
  }
}

void ConsoleLines::end_raw_line(RawStream& stream) {
  if (stream.inside_line) emit(stream, "\n");
}

}  // namespace harness::detail
