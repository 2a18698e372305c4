/*
 * Touches the files a test engine watches, removes the premature-exit marker and owns the stream
 * of a separate report. Opening hands back failure as text, closing a report throws, and a failed
 * marker removal is ignored.
 */
#include "engine/engine_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix/system_call.hpp"
#include "posix/unique_fd.hpp"

namespace harness::detail {

std::optional<std::string> touch_file(const std::string& path) {
  const UniqueFd file(retry_on_eintr([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY,
                  0666);
  }));
  if (!file) return os_error_text(errno);
  // Opening an existing file leaves its times alone, so they are set here; null means now for
  // both.
  if (::futimens(file.get(), nullptr) != 0) return os_error_text(errno);
  return std::nullopt;
}

PrematureExitMarker::~PrematureExitMarker() {
  // Nothing to report to: the run is over, and a marker the engine finds
  // only makes it call a finished run premature.
  if (!path_.empty()) ::unlink(path_.c_str());
}

ReportFile ReportFile::open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) error = os_error_text(errno);
  return ReportFile(file);
}

// The console is built on the stream just taken over, and the null left in other stops its
// destructor from closing it.
ReportFile::ReportFile(ReportFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), console_(file_, false) {}

ReportFile::~ReportFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void ReportFile::close() {
  std::FILE* file = std::exchange(file_, nullptr);
  if (file == nullptr) return;
  // Must be read before fclose, which ends the stream's life.
  const bool write_failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || write_failed) {
    throw ConsoleError(Writing::report, os_error_text(errno));
  }
}

}  // namespace harness::detail
