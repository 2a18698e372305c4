#include "yeb/home_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace yeb {
namespace {

// Short enough that a waiting run follows the holder closely, long enough
// that ten waiting runs do not keep a core busy.
constexpr std::chrono::milliseconds kPollInterval{5};

}  // namespace

HomeLock::HomeLock(HomeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the descriptor releases the lock.
HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);
}

StatusOr<HomeLock> lock_data_home(const std::filesystem::path& data_home,
                                  std::chrono::milliseconds wait) {
  int fd = -1;
  do {
    fd = ::open(data_home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Error{"cannot open " + data_home.string() +
                 " to lock it: " + std::strerror(errno)};
  }
  HomeLock lock(fd);

  // Polled rather than blocking, so the wait has a bound without a timer
  // signal.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      return Error{"cannot lock " + data_home.string() + ": " +
                   std::strerror(error)};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Error{"another yeb run kept " + data_home.string() +
                   " locked for over " + std::to_string(wait.count()) +
                   " ms; gave up"};
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return lock;
}

}  // namespace yeb
