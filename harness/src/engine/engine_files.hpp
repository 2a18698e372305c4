// File: harness/src/engine/engine_files.hpp
//
// The files through which a test engine such as Bazel follows a run: a
// marker that exists only while the run is in progress, the shard status
// file, and a second copy of the report as a file. Errors are values, as
// for the command line: the entry prints "error: <text>" and exits with 101.
//
//   if (auto error = detail::touch_file(path)) ...;
//   const detail::PrematureExitMarker marker(path);

#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "report/console.hpp"

namespace harness::detail {

//! Creates `path` when it is missing and sets its times to now; the reason
//! when it cannot.
std::optional<std::string> touch_file(const std::string& path);

//! Removes its file when destroyed: a process that ends inside a case
//! (std::exit, a signal) never gets there and leaves the file behind, which
//! is how the engine tells a run that died from one that failed.
class [[nodiscard]] PrematureExitMarker {
 public:
  //! `path` must exist already (touch_file).
  explicit PrematureExitMarker(std::string path) : path_(std::move(path)) {}
  PrematureExitMarker(const PrematureExitMarker&) = delete;
  PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;
  ~PrematureExitMarker();
  //! Leaves the file behind: the run ended before its report was complete.
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

//! A report written to a file of its own, whatever the console shows.
class [[nodiscard]] ReportFile {
 public:
  //! The open file, or the reason it cannot be written.
  static ReportFile open(const std::string& path, std::string& error);
  ReportFile(ReportFile&& other) noexcept;
  ReportFile& operator=(ReportFile&&) = delete;
  ~ReportFile();

  bool is_open() const { return file_ != nullptr; }
  Console& console() { return console_; }
  //! Closes the file; a failed write or close throws ConsoleError.
  void close();

 private:
  explicit ReportFile(std::FILE* file) : file_(file), console_(file, false) {}

  std::FILE* file_;
  Console console_;
};

}  // namespace harness::detail
