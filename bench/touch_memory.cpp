// The first-touch part of the capture benchmark's floor: maps BYTES of fresh
// anonymous memory and writes one byte into every page, which is what
// holding that many captured bytes costs the kernel at the least. With
// `huge`, the memory asks for transparent huge pages first, as a large
// capture does.
//
//   touch_memory BYTES [huge]

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2 && (argc != 3 || std::string_view(argv[2]) != "huge")) {
    std::fputs("usage: touch_memory BYTES [huge]\n", stderr);
    return 2;
  }
  const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  if (argc == 3) ::madvise(memory, bytes, MADV_HUGEPAGE);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* bytes_at = static_cast<volatile char*>(memory);
  for (std::size_t offset = 0; offset < bytes; offset += page) {
    bytes_at[offset] = 'x';
  }
  return 0;
}
