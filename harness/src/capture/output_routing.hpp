// File: harness/src/capture/output_routing.hpp
//
// Sends what a case prints by any standard route into that case's capture,
// whatever thread it runs on: std::cout, std::cerr and std::clog get a
// routing buffer, and C stdio's stdout and stderr become unbuffered cookie
// streams that route the same way (unbuffered, so that text of two threads
// never shares a buffer). Text from a thread outside any case still reaches
// the console. The report goes to duplicates of descriptors 1 and 2 taken
// before anything moves, so no capture can swallow it, not even the
// descriptor capture (descriptor_capture.hpp) that moves 1 and 2 themselves.
// In place from construction to destruction; both happen while no case
// thread runs.
//
//   OutputRouting routing;
//   Console console(routing.report_out(), colored);

#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>

namespace harness::detail {

class OutputRouting {
 public:
  //! Throws std::system_error when a descriptor or stream cannot be made.
  OutputRouting();
  ~OutputRouting();
  OutputRouting(const OutputRouting&) = delete;
  OutputRouting& operator=(const OutputRouting&) = delete;

  //! The console's standard output, for the report.
  std::FILE* report_out() const { return report_out_; }
  //! The console's standard output and error descriptors.
  int console_out_fd() const { return console_out_fd_; }
  int console_err_fd() const { return console_err_fd_; }

 private:
  class RoutedStream;

  int console_out_fd_ = -1;
  int console_err_fd_ = -1;
  std::FILE* report_out_ = nullptr;
  std::FILE* original_stdout_ = nullptr;
  std::FILE* original_stderr_ = nullptr;
  std::FILE* routed_stdout_ = nullptr;
  std::FILE* routed_stderr_ = nullptr;
  std::unique_ptr<RoutedStream> cout_;
  std::unique_ptr<RoutedStream> cerr_;
  std::unique_ptr<RoutedStream> clog_;
};

}  // namespace harness::detail
