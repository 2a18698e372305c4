// A child for the capture benchmark: writes OUT bytes to standard output
// and ERR bytes to standard error, in alternating 64 KiB writes so that
// both of the reader's pipes fill at once, then exits 0.
//
//   emit_bytes OUT ERR

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Writes up to `chunk` bytes of what is left of `remaining`; false when the
// reader went away.
bool write_some(int fd, const std::vector<char>& block,
                unsigned long long& remaining) {
  if (remaining == 0) return true;
  const auto size = static_cast<std::size_t>(
      std::min<unsigned long long>(remaining, block.size()));
  const ssize_t written = ::write(fd, block.data(), size);
  if (written < 0) return errno == EINTR;
  remaining -= static_cast<unsigned long long>(written);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: emit_bytes OUT ERR\n", stderr);
    return 2;
  }
  unsigned long long out = std::strtoull(argv[1], nullptr, 10);
  unsigned long long err = std::strtoull(argv[2], nullptr, 10);
  const std::vector<char> block(65536, 'x');
  while (out != 0 || err != 0) {
    if (!write_some(STDOUT_FILENO, block, out) ||
        !write_some(STDERR_FILENO, block, err)) {
      return 1;
    }
  }
  return 0;
}
