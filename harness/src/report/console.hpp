// File: harness/src/report/console.hpp
//
// The report's way to standard output. It writes through the C stream that
// std::cout and forwarded case output share, so their order holds, and turns
// a failed write into ConsoleError, which ends the run with "error: io error
// when listing tests: ..." and status 101.
//
//   console.write("test ", name, " ... ");
//   console.write_colored("ok", Color::green);

#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace harness::detail {

class ConsoleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Color { green, red, yellow };

class Console {
 public:
  Console(std::FILE* file, bool colored) : file_(file), colored_(colored) {}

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
  bool colored() const { return colored_; }

 private:
  void write_text(std::string_view text);
  [[noreturn]] void raise_error() const;

  std::FILE* file_;
  bool colored_;
  bool holding_ = false;
  bool flush_held_ = false;
};

}  // namespace harness::detail
