#include "report/console_lines.hpp"

#include <cerrno>

#include "posix/system_call.hpp"

namespace harness::detail {

int ConsoleLines::write_report(std::string_view text) {
  const std::lock_guard lock(mutex_);
  if (text.empty()) return 0;
  end_raw_line(out_);
  if (!write_all(out_.fd, text.data(), text.size())) return errno;
  report_open_ = text.back() != '\n';
  if (!report_open_) release_waiting();
  return 0;
}

void ConsoleLines::forward(Stream which, std::string_view bytes) {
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
  const std::lock_guard lock(mutex_);
  release_waiting();
  for (RawStream* stream : {&out_, &err_}) {
    emit(*stream, stream->unfinished);
    stream->unfinished.clear();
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
