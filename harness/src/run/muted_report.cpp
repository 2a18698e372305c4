/*
 * Swaps the console's descriptor for /dev/null and keeps a duplicate of its old target; while that
 * duplicate is empty, flushing and restoring do nothing.
 */
#include "run/muted_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "posix/system_call.hpp"

namespace harness::detail {

MutedReport::MutedReport(Console* console, int fd)
    : console_(console), fd_(fd) {
  if (console_ == nullptr || fd_ < 0) return;
  // Text buffered before the muting must go out now, or it would end up in /dev/null.
  console_->flush();
  const UniqueFd nowhere(
      retry_on_eintr([] { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }));
  // The minimum of 3 keeps the duplicate off descriptors 0 to 2, even when one is closed.
  saved_.reset(fcntl(fd_, F_DUPFD_CLOEXEC, 3));
  if (!nowhere || !saved_ ||
      retry_on_eintr([&] { return ::dup2(nowhere.get(), fd_); }) < 0) {
    saved_.reset();
    throw_errno("cannot set the report's earlier lines aside");
  }
}

MutedReport::~MutedReport() {
  // Nothing to report to if the console cannot be had back.
  if (saved_) static_cast<void>(::dup2(saved_.get(), fd_));
}

void MutedReport::flush() const {
  if (saved_) console_->flush();
}

}  // namespace harness::detail
