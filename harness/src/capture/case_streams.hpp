// File: harness/src/capture/case_streams.hpp
//
// The two streams of one running case, bound to the case's thread for as
// long as it runs. Captured, both write into one buffer in the order the case
// wrote; forwarded (--no-capture), they go to the process's standard output
// and standard error. Each case gets fresh streams, so formatting state left
// by one case never reaches the next; a stream is made when the case first
// writes to it, since most cases never do and making one costs as much as
// a small case.
//
//   CaseStreams streams(capture);
//   StreamBinding bound(streams);  // harness::out() now writes here

#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace harness::detail {

//! Appends everything written to a string it does not own.
class StringSink final : public std::streambuf {
 public:
  explicit StringSink(std::string& target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::string& target_;
};

//! Writes straight through to a C stream, which std::cout and std::cerr
//! share, so the report and forwarded case output keep their order.
class FileSink final : public std::streambuf {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::FILE* file_;
};

class CaseStreams {
 public:
  explicit CaseStreams(bool capture);
  CaseStreams(const CaseStreams&) = delete;
  CaseStreams& operator=(const CaseStreams&) = delete;

  std::ostream& out() { return made(out_, stdout_sink_); }
  std::ostream& err() { return made(err_, stderr_sink_); }
  //! Flushes the streams the case wrote to.
  void flush();
  //! Everything the case wrote while captured; empty when forwarded.
  std::string take_captured();
  //! Adds text the case wrote by another route (std::cout, printf, its
  //! descriptors) to the capture; false when forwarding.
  bool capture(std::string_view text);

 private:
  //! `stream`, made on first use.
  std::ostream& made(std::optional<std::ostream>& stream, FileSink& forwarded);

  std::string captured_;
  StringSink capture_sink_{captured_};
  FileSink stdout_sink_{stdout};
  FileSink stderr_sink_{stderr};
  bool capture_;
  std::optional<std::ostream> out_;
  std::optional<std::ostream> err_;
};

//! Adds `text` to the capture of the case bound to the calling thread;
//! false when no case is bound or the case does not capture.
bool capture_on_this_thread(std::string_view text);

//! Makes harness::out() and harness::err() on this thread write to
//! `streams` until it goes out of scope.
class [[nodiscard]] StreamBinding {
 public:
  explicit StreamBinding(CaseStreams& streams) noexcept;
  ~StreamBinding();
  StreamBinding(const StreamBinding&) = delete;
  StreamBinding& operator=(const StreamBinding&) = delete;

 private:
  CaseStreams* previous_;
};

}  // namespace harness::detail
