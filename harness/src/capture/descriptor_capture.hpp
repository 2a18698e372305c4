// File: harness/src/capture/descriptor_capture.hpp
//
// Catches what a case writes straight to descriptors 1 and 2 (write(1, ...),
// a library that keeps its own descriptor copy aside): for the whole run
// both point at one anonymous in-memory file, which never blocks a writer
// the way a pipe with no reader would, and which keeps the order of the two.
// After each case the file is looked at once, and read and emptied only when
// the case wrote to it, so a case that writes nothing costs one system call.
// Descriptors belong to the process, not to a thread, so this serves a run
// with one worker only; the report goes to the console through descriptors
// duplicated before (OutputRouting), and 1 and 2 get the console back when
// this goes. take() is called on the one worker thread alone.
//
//   DescriptorCapture descriptors(routing.console_out_fd(),
//                                 routing.console_err_fd());
//   ... run a case ...
//   std::string bytes = descriptors.take();

#pragma once

#include <string>

#include "posix/unique_fd.hpp"

namespace harness::detail {

class DescriptorCapture {
 public:
  //! Points descriptors 1 and 2 at the capture: a copy of `shared_file`
  //! when it is not -1 (a supervised runner's, which the supervisor reads
  //! when the process ends inside a case), else a file of its own.
  //! `console_out` and `console_err` stay open for as long as this lives.
  //! Throws std::system_error.
  DescriptorCapture(int console_out, int console_err, int shared_file);
  //! Points 1 and 2 back at the console.
  ~DescriptorCapture();
  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;

  //! What was written to 1 and 2 since the last call, which the capture
  //! then forgets.
  std::string take();

 private:
  UniqueFd file_;
  int console_out_;
  int console_err_;
};

}  // namespace harness::detail
