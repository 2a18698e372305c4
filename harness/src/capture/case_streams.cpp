/*
 * Routes harness::out() and harness::err() through a thread-local pointer to the bound case's
 * streams, or to std::cout and std::cerr when none is bound. Captured text reaches one string
 * either through StringSink or through CaseStreams::capture, and both pass it on to
 * RunBoard::mirror. Bindings nest, as each remembers the one it replaced.
 */
#include "capture/case_streams.hpp"

#include <iostream>
#include <utility>

#include "board/run_board.hpp"
#include "harness/output.hpp"

namespace harness {
namespace detail {
namespace {
// The streams of the case running on this thread; null outside a case.
thread_local CaseStreams* bound_streams = nullptr;
}  // namespace

// No put area is ever set, so single characters land here and the string is current after every
// write.
StringSink::int_type StringSink::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    target_.push_back(traits_type::to_char_type(c));
    RunBoard::mirror(std::string_view(&target_.back(), 1));
  }
  return traits_type::not_eof(c);
}

std::streamsize StringSink::xsputn(const char* s, std::streamsize n) {
  target_.append(s, static_cast<std::size_t>(n));
  RunBoard::mirror(std::string_view(s, static_cast<std::size_t>(n)));
  return n;
}

FileSink::int_type FileSink::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  // Where char is signed, byte 0xFF arrives as -1, yet fputc returns it as 255, so only a failure
  // equals EOF.
  if (std::fputc(traits_type::to_char_type(c), file_) == EOF) {
    return traits_type::eof();
  }
  return c;
}

std::streamsize FileSink::xsputn(const char* s, std::streamsize n) {
  return static_cast<std::streamsize>(
      std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
}

int FileSink::sync() { return std::fflush(file_) == 0 ? 0 : -1; }

CaseStreams::CaseStreams(bool capture) : capture_(capture) {}

std::ostream& CaseStreams::made(std::optional<std::ostream>& stream,
                                FileSink& forwarded) {
  if (!stream) {
    stream.emplace(capture_ ? static_cast<std::streambuf*>(&capture_sink_)
                            : &forwarded);
  }
  return *stream;
}

void CaseStreams::flush() {
  if (out_) out_->flush();
  if (err_) err_->flush();
}

std::string CaseStreams::take_captured() {
  flush();
  // Emptied in place, since capture_sink_ keeps a reference to this very string.
  return std::exchange(captured_, {});
}

bool CaseStreams::capture(std::string_view text) {
  if (!capture_) return false;
  captured_.append(text);
  RunBoard::mirror(text);
  return true;
}

bool capture_on_this_thread(std::string_view text) {
  return bound_streams != nullptr && bound_streams->capture(text);
}

StreamBinding::StreamBinding(CaseStreams& streams) noexcept
    : previous_(std::exchange(bound_streams, &streams)) {}

StreamBinding::~StreamBinding() {
  // Bindings must end in reverse order on their own thread: this flushes whatever is bound now and
  // puts previous_ back unchecked.
  bound_streams->flush();
  bound_streams = previous_;
}

}  // namespace detail

std::ostream& out() {
  if (detail::bound_streams != nullptr) return detail::bound_streams->out();
  return std::cout;
}

std::ostream& err() {
  if (detail::bound_streams != nullptr) return detail::bound_streams->err();
  return std::cerr;
}

}  // namespace harness
