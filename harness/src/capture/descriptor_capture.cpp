#include "capture/descriptor_capture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "supervise/run_board.hpp"

namespace harness::detail {
namespace {

[[noreturn]] void raise_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void point(int from, int to) {
  while (dup2(from, to) < 0) {
    if (errno != EINTR) raise_errno("cannot redirect a standard descriptor");
  }
}

}  // namespace

DescriptorCapture::DescriptorCapture(int console_out, int console_err)
    // A supervisor reads the shared file when the process ends inside a case.
    : file_(RunBoard::descriptor_file() >= 0
                ? fcntl(RunBoard::descriptor_file(), F_DUPFD_CLOEXEC, 3)
                : memfd_create("harness-case-output", MFD_CLOEXEC)),
      console_out_(console_out),
      console_err_(console_err) {
  if (file_ < 0) raise_errno("cannot create the case output file");
}

DescriptorCapture::~DescriptorCapture() { ::close(file_); }

void DescriptorCapture::begin() {
  point(file_, STDOUT_FILENO);
  point(file_, STDERR_FILENO);
}

std::string DescriptorCapture::end() {
  point(console_out_, STDOUT_FILENO);
  point(console_err_, STDERR_FILENO);
  struct stat status {};
  if (fstat(file_, &status) != 0) raise_errno("cannot size the case output");
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(file_, bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (ftruncate(file_, 0) != 0 || lseek(file_, 0, SEEK_SET) < 0) {
    raise_errno("cannot empty the case output file");
  }
  return bytes;
}

}  // namespace harness::detail
