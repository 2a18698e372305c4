// File: harness/src/capture/descriptor_capture.hpp
//
// Catches what a case writes straight to descriptors 1 and 2 (write(1, ...),
// a library that keeps its own descriptor copy aside): while a case runs,
// both point at one anonymous in-memory file, which never blocks a writer
// the way a pipe with no reader would, and which keeps the order of the two.
// Descriptors belong to the process, not to a thread, so this serves a run
// with one worker only; the report goes to the console through descriptors
// duplicated before (OutputRouting). Used on the one worker thread alone.
//
//   DescriptorCapture descriptors(routing.console_out_fd(),
//                                 routing.console_err_fd());
//   descriptors.begin();
//   ... run the case ...
//   std::string bytes = descriptors.end();

#pragma once

#include <string>

namespace harness::detail {

class DescriptorCapture {
 public:
  //! `console_out` and `console_err` stay open for as long as this lives;
  //! 1 and 2 get them back at each end(). Throws std::system_error.
  DescriptorCapture(int console_out, int console_err);
  ~DescriptorCapture();
  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;

  //! Points descriptors 1 and 2 at the capture.
  void begin();
  //! Points them back at the console and hands over what was written.
  std::string end();

 private:
  int file_;
  int console_out_;
  int console_err_;
};

}  // namespace harness::detail
