#include "capture/output_routing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string_view>
#include <system_error>

#include "capture/case_streams.hpp"

namespace harness::detail {
namespace {

[[noreturn]] void raise_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int duplicate(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) raise_errno("cannot duplicate the console descriptor");
  return copy;
}

// The write function of the cookie streams that stand in for stdout and
// stderr: the cookie is the stream they stand in for.
ssize_t route_write(void* cookie, const char* data, std::size_t size) {
  if (capture_on_this_thread(std::string_view(data, size))) {
    return static_cast<ssize_t>(size);
  }
  auto* console = static_cast<std::FILE*>(cookie);
  const std::size_t written = std::fwrite(data, 1, size, console);
  if (written == 0 && size != 0) return -1;
  return static_cast<ssize_t>(written);
}

std::FILE* routed_stream(std::FILE* console) {
  cookie_io_functions_t functions{};
  functions.write = route_write;
  std::FILE* routed = fopencookie(console, "w", functions);
  if (routed == nullptr) raise_errno("cannot make a routed C stream");
  // Unbuffered, so that text of two threads never meets in one buffer.
  std::setvbuf(routed, nullptr, _IONBF, 0);
  return routed;
}

}  // namespace

// Holds no characters (no put area), so every write reaches xsputn or
// overflow on the writing thread, which decides where it goes.
class OutputRouting::RoutedStream final : public std::streambuf {
 public:
  explicit RoutedStream(std::ostream& stream)
      : stream_(stream), console_(stream.rdbuf(this)) {}
  ~RoutedStream() override {
    stream_.flush();
    stream_.rdbuf(console_);
  }
  RoutedStream(const RoutedStream&) = delete;
  RoutedStream& operator=(const RoutedStream&) = delete;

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
    return console_->sputn(s, n);
  }
  int sync() override { return console_->pubsync(); }

 private:
  std::ostream& stream_;
  std::streambuf* console_;
};

OutputRouting::OutputRouting() {
  std::fflush(stdout);
  std::fflush(stderr);
  console_out_fd_ = duplicate(STDOUT_FILENO);
  try {
    console_err_fd_ = duplicate(STDERR_FILENO);
    report_out_ = fdopen(console_out_fd_, "w");
    if (report_out_ == nullptr) raise_errno("cannot open the report stream");
    original_stdout_ = stdout;
    original_stderr_ = stderr;
    routed_stdout_ = routed_stream(original_stdout_);
    routed_stderr_ = routed_stream(original_stderr_);
  } catch (...) {
    if (routed_stdout_ != nullptr) std::fclose(routed_stdout_);
    if (report_out_ != nullptr) {
      std::fclose(report_out_);
    } else {
      ::close(console_out_fd_);
    }
    if (console_err_fd_ >= 0) ::close(console_err_fd_);
    throw;
  }
  stdout = routed_stdout_;
  stderr = routed_stderr_;
  cout_ = std::make_unique<RoutedStream>(std::cout);
  cerr_ = std::make_unique<RoutedStream>(std::cerr);
  clog_ = std::make_unique<RoutedStream>(std::clog);
}

OutputRouting::~OutputRouting() {
  clog_.reset();
  cerr_.reset();
  cout_.reset();
  stdout = original_stdout_;
  stderr = original_stderr_;
  std::fclose(routed_stdout_);
  std::fclose(routed_stderr_);
  std::fflush(stdout);
  // The report's last flush already said whether it reached the console.
  std::fclose(report_out_);
  ::close(console_err_fd_);
}

}  // namespace harness::detail
