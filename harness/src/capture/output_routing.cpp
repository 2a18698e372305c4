#include "capture/output_routing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string_view>

#include "capture/case_streams.hpp"
#include "posix/system_call.hpp"

namespace harness::detail {
namespace {

// glibc's flag for an unbuffered stream (libio's _IO_UNBUFFERED), which no
// public header offers; setvbuf clears it.
constexpr int kUnbufferedFlag = 0x0002;
// And its flag for a stream that cannot write (libio's _IO_NO_WRITES).
constexpr int kNoWritesFlag = 0x0008;

int duplicate(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throw_errno("cannot duplicate the console descriptor");
  return copy;
}

}  // namespace

// Stands in for stdout or stderr: an unbuffered cookie stream whose writes
// go to the writing thread's case, or to the stream it replaced. Its close
// function tells that a case closed it (fclose) or reopened it (freopen).
class OutputRouting::RoutedFile {
 public:
  RoutedFile(std::FILE*& global, const char* name)
      : global_(global), original_(global), name_(name) {
    install();
  }
  ~RoutedFile() {
    global_ = original_;
    // A stream a case closed is gone already, and one it made buffered
    // was left open on purpose (another thread may hold it).
    if (!closed_.load()) {
      closing_ourselves_ = true;
      std::fclose(current_);
    }
    std::fflush(original_);
  }
  RoutedFile(const RoutedFile&) = delete;
  RoutedFile& operator=(const RoutedFile&) = delete;

  std::FILE* original() const { return original_; }

  std::optional<std::string> restore() {
    if (closed_.exchange(false)) {
      install();
      return std::string("it closed ") + name_ +
             " (fclose); the harness put its own back";
    }
    // freopen makes the cookie stream a file stream without calling its
    // close function; failing, it leaves one that can no longer write.
    if (fileno(current_) >= 0 || (current_->_flags & kNoWritesFlag) != 0) {
      std::FILE* const reopened = current_;
      install();
      closing_ourselves_ = true;
      std::fclose(reopened);
      closing_ourselves_ = false;
      return std::string("it reopened ") + name_ +
             " (freopen); the harness put its own back";
    }
    if (global_ != current_) {
      global_ = current_;
      return std::string("it left ") + name_ +
             " pointing at another stream; the harness put its own back";
    }
    if ((current_->_flags & kUnbufferedFlag) == 0) {
      // What the buffer holds is this case's.
      std::fflush(current_);
      install();
      return std::string("it changed the buffering of ") + name_ +
             " (setvbuf); the harness put its own stream back";
    }
    return std::nullopt;
  }

 private:
  void install() {
    cookie_io_functions_t functions{};
    functions.write = &RoutedFile::write;
    functions.close = &RoutedFile::close;
    std::FILE* routed = fopencookie(this, "w", functions);
    if (routed == nullptr) throw_errno("cannot make a routed C stream");
    // glibc marks a cookie stream's wide-character data with -1, which
    // freopen dereferences; a byte stream needs none, and freopen then
    // works on it as on any stream.
    routed->_wide_data = nullptr;
    // Unbuffered, so that text of two threads never meets in one buffer.
    std::setvbuf(routed, nullptr, _IONBF, 0);
    current_ = routed;
    global_ = routed;
  }

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<RoutedFile*>(cookie);
    if (capture_on_this_thread(std::string_view(data, size))) {
      return static_cast<ssize_t>(size);
    }
    const std::size_t written = std::fwrite(data, 1, size, self->original_);
    if (written == 0 && size != 0) return -1;
    return static_cast<ssize_t>(written);
  }

  static int close(void* cookie) {
    auto* self = static_cast<RoutedFile*>(cookie);
    if (!self->closing_ourselves_) self->closed_.store(true);
    return 0;
  }

  std::FILE*& global_;
  std::FILE* const original_;
  const char* const name_;
  std::FILE* current_ = nullptr;
  std::atomic<bool> closed_{false};
  bool closing_ourselves_ = false;
};

// Holds no characters (no put area), so every write reaches xsputn or
// overflow on the writing thread, which decides where it goes: the case's
// capture, or the C stream the standard stream wrote to before.
class OutputRouting::RoutedStream final : public std::streambuf {
 public:
  RoutedStream(std::ostream& stream, const char* name, std::FILE* console)
      : stream_(stream),
        name_(name),
        console_(console),
        original_(stream.rdbuf(this)) {}
  ~RoutedStream() override {
    stream_.flush();
    // sync_with_stdio(false) destroys the buffer the stream had; a plain
    // one on the same C stream takes its place for the rest of the process.
    stream_.rdbuf(unsynced ? new FileSink(console_) : original_);
  }
  RoutedStream(const RoutedStream&) = delete;
  RoutedStream& operator=(const RoutedStream&) = delete;

  std::optional<std::string> restore() {
    if (stream_.rdbuf() == this) {
      stream_.clear();
      return std::nullopt;
    }
    stream_.rdbuf(this);
    return std::string("it left ") + name_ +
           " writing to another buffer; the harness put its own back";
  }

  //! Set once a case turned the standard streams' syncing off, which
  //! cannot be undone.
  static inline bool unsynced = false;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    const char character = traits_type::to_char_type(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (capture_on_this_thread(
            std::string_view(s, static_cast<std::size_t>(n)))) {
      return n;
    }
    return static_cast<std::streamsize>(
        std::fwrite(s, 1, static_cast<std::size_t>(n), console_));
  }
  int sync() override { return std::fflush(console_) == 0 ? 0 : -1; }

 private:
  std::ostream& stream_;
  const char* const name_;
  std::FILE* const console_;
  std::streambuf* const original_;
};

OutputRouting::OutputRouting() {
  std::fflush(stdout);
  std::fflush(stderr);
  console_out_.reset(duplicate(STDOUT_FILENO));
  console_err_.reset(duplicate(STDERR_FILENO));
  stdout_ = std::make_unique<RoutedFile>(stdout, "stdout");
  stderr_ = std::make_unique<RoutedFile>(stderr, "stderr");
  cout_ = std::make_unique<RoutedStream>(std::cout, "std::cout",
                                         stdout_->original());
  cerr_ = std::make_unique<RoutedStream>(std::cerr, "std::cerr",
                                         stderr_->original());
  clog_ = std::make_unique<RoutedStream>(std::clog, "std::clog",
                                         stderr_->original());
}

OutputRouting::~OutputRouting() {
  clog_.reset();
  cerr_.reset();
  cout_.reset();
  stderr_.reset();
  stdout_.reset();
}

std::vector<std::string> OutputRouting::restore() {
  std::vector<std::string> broken;
  // Asks without changing anything: syncing can only be turned off.
  if (!RoutedStream::unsynced && !std::ios_base::sync_with_stdio(true)) {
    RoutedStream::unsynced = true;
    broken.emplace_back(
        "it called std::ios_base::sync_with_stdio(false), which cannot be "
        "undone; the harness put its own buffers back");
  }
  for (RoutedFile* file : {stdout_.get(), stderr_.get()}) {
    if (auto what = file->restore()) broken.push_back(std::move(*what));
  }
  for (RoutedStream* stream : {cout_.get(), cerr_.get(), clog_.get()}) {
    if (auto what = stream->restore()) broken.push_back(std::move(*what));
  }
  return broken;
}

}  // namespace harness::detail
