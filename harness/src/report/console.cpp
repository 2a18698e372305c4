#include "report/console.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace harness::detail {

void Console::write_text(std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    raise_error();
  }
}

void Console::write_colored(std::string_view text, Color color) {
  if (!colored_) {
    write_text(text);
    return;
  }
  switch (color) {
    case Color::green:
      write_text("\x1b[32m");
      break;
    case Color::red:
      write_text("\x1b[31m");
      break;
    case Color::yellow:
      write_text("\x1b[33m");
      break;
  }
  write_text(text);
  write_text("\x1b[0m");
}

void Console::flush() {
  if (holding_) {
    flush_held_ = true;
    return;
  }
  if (std::fflush(file_) != 0) raise_error();
}

void Console::release_flushes() {
  holding_ = false;
  if (std::exchange(flush_held_, false)) flush();
}

void Console::raise_error() const {
  const int code = errno;
  std::clearerr(file_);
  throw ConsoleError(std::error_code(code, std::generic_category()).message() +
                     " (os error " + std::to_string(code) + ")");
}

}  // namespace harness::detail
