/*
 * Redirects the standard descriptors with dup2 and empties their common file between cases by
 * truncating and rewinding it, so 1 and 2 need no new redirection after a take().
 */
#include "capture/descriptor_capture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/own_process.hpp"
#include "posix/system_call.hpp"

namespace harness::detail {
namespace {

void point(int from, int to) {
  if (retry_on_eintr([&] { return ::dup2(from, to); }) < 0) {
    throw_errno("cannot redirect a standard descriptor");
  }
}

}  // namespace

DescriptorCapture::DescriptorCapture(int console_out, int console_err,
                                     int shared_file)
    : file_(shared_file >= 0
                ? fcntl(shared_file, F_DUPFD_CLOEXEC, 3)
                : memfd_create("harness-case-output", MFD_CLOEXEC)),
      console_out_(console_out),
      console_err_(console_err) {
  if (!file_) throw_errno("cannot create the case output file");
  point(file_.get(), STDOUT_FILENO);
  // No destructor runs when a constructor throws, so descriptor 1 is put back here; 2 was not
  // moved.
  try {
    point(file_.get(), STDERR_FILENO);
  } catch (...) {
    ::dup2(console_out_, STDOUT_FILENO);
    throw;
  }
}

DescriptorCapture::~DescriptorCapture() {
  // Nothing to report to if the console cannot be had back.
  ::dup2(console_out_, STDOUT_FILENO);
  ::dup2(console_err_, STDERR_FILENO);
}

// Truncating without the seek would keep the old offset: after 10 bytes taken, a 5-byte write to
// the memfd would make a 15-byte file starting with 10 zero bytes.
std::string DescriptorCapture::take() {
  struct stat status {};
  if (fstat(file_.get(), &status) != 0) {
    throw_errno("cannot size the case output");
  }
  if (status.st_size == 0) return {};
  std::string bytes = read_file_from(file_.get());
  // 1 and 2 share the file's offset with file_, so one seek serves all.
  if (ftruncate(file_.get(), 0) != 0 || lseek(file_.get(), 0, SEEK_SET) < 0) {
    throw_errno("cannot empty the case output file");
  }
  return bytes;
}

}  // namespace harness::detail
