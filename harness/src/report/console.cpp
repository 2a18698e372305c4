/*
 * Sends report text down one of three routes, fixed by the constructor used: a C stream takes it
 * at once through stdio, while a descriptor or a ConsoleLines gets it only at a flush, out of
 * pending_. A failed write on any route ends in raise_error, which throws ConsoleError. While
 * flushes are held, text still gathers, and the release makes up for them with a single flush.
 */
#include "report/console.hpp"

#include <cerrno>
#include <climits>
#include <utility>

#include "posix/system_call.hpp"

namespace harness::detail {
namespace {

const char* doing(Writing writing) {
  switch (writing) {
    case Writing::usage_text:
      return "writing the usage text";
    case Writing::listing:
    case Writing::report:
      break;
  }
  // The listing and the report keep the wording that scripts reading the
  // run's standard error already know.
  return "listing tests";
}

}  // namespace

ConsoleError::ConsoleError(Writing writing, const std::string& error)
    : std::runtime_error(std::string("io error when ") + doing(writing) + ": " +
                         error) {}

void Console::write_text(std::string_view text) {
  if (text.empty()) return;
  if (file_ == nullptr) {
    pending_.append(text);
    return;
  }
  // fwrite may only fill the stream's buffer, so a failed write can also surface later, at the
  // fflush in flush().
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    raise_error(errno);
  }
}

void Console::write_colored(std::string_view text, Color color) {
  if (!colored_) {
    write_text(text);
    return;
  }
  // In the order of Color.
  constexpr std::string_view kStarts[] = {"\x1b[32m", "\x1b[31m", "\x1b[33m"};
  // The enumerator is the index: Color::red is 1 and picks "\x1b[31m". A new Color needs its entry
  // at the same place.
  write_text(kStarts[static_cast<int>(color)]);
  write_text(text);
  write_text("\x1b[0m");
}

void Console::flush() {
  if (holding_) {
    flush_held_ = true;
    return;
  }
  if (file_ == nullptr) {
    write_pending();
    return;
  }
  if (std::fflush(file_) != 0) raise_error(errno);
}

void Console::write_pending() {
  if (lines_ != nullptr) {
    const int error = lines_->write_report(pending_);
    // Emptied before the throw, so a later flush does not send the failed text again.
    pending_.clear();
    if (error != 0) raise_error(error);
    return;
  }
  std::string_view rest = pending_;
  while (!rest.empty()) {
    // As many whole lines as fit in one atomic pipe write, else one line.
    std::size_t size = rest.size();
    if (size > PIPE_BUF) {
      // With 5000 bytes pending, a PIPE_BUF of 4096 and the last break in that range at index
      // 4000, 4001 bytes go first and 999 follow.
      const auto last_break = rest.substr(0, PIPE_BUF).rfind('\n');
      if (last_break != std::string_view::npos) {
        size = last_break + 1;
      } else {
        const auto line_end = rest.find('\n');
        size = line_end == std::string_view::npos ? rest.size() : line_end + 1;
      }
    }
    if (!write_all(fd_, rest.data(), size)) {
      pending_.clear();
      raise_error(errno);
    }
    rest.remove_prefix(size);
  }
  pending_.clear();
}

void Console::release_flushes() {
  // Cleared before flush() is called, which would otherwise only note itself as held again.
  holding_ = false;
  if (std::exchange(flush_held_, false)) flush();
}

void Console::raise_error(int code) const {
  if (file_ != nullptr) std::clearerr(file_);
  throw ConsoleError(writing_, os_error_text(code));
}

}  // namespace harness::detail
