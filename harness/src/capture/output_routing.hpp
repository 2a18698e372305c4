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
// A case may undo the routing (std::cout.rdbuf(other), sync_with_stdio,
// setvbuf, fclose or freopen of stdout); restore() puts it back after each
// case and says what the case had left broken. In place from construction
// to destruction; both happen while no case thread runs.
//
//   OutputRouting routing;
//   ... run a case ...
//   for (const std::string& broken : routing.restore()) fail_the_case(broken);

#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "posix/unique_fd.hpp"

namespace harness::detail {

class OutputRouting {
 public:
  //! Throws std::system_error when a descriptor or stream cannot be made.
  OutputRouting();
  ~OutputRouting();
  OutputRouting(const OutputRouting&) = delete;
  OutputRouting& operator=(const OutputRouting&) = delete;

  //! The console's standard output and error descriptors; the report is
  //! written to the first.
  int console_out_fd() const { return console_out_.get(); }
  int console_err_fd() const { return console_err_.get(); }

  //! Puts back every part of the routing a case replaced, closed or made
  //! buffered, and names each such part; text a buffered stream still held
  //! goes to the calling thread's case first. Called on the case's thread
  //! while its streams are still bound.
  std::vector<std::string> restore();

 private:
  class RoutedStream;
  class RoutedFile;

  UniqueFd console_out_;
  UniqueFd console_err_;
  std::unique_ptr<RoutedFile> stdout_;
  std::unique_ptr<RoutedFile> stderr_;
  std::unique_ptr<RoutedStream> cout_;
  std::unique_ptr<RoutedStream> cerr_;
  std::unique_ptr<RoutedStream> clog_;
};

}  // namespace harness::detail
