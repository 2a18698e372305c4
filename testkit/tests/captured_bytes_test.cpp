// Tests of the capture buffer: bytes come back whole and in order across
// the move from a string into a mapping, across every growth of the
// mapping and into the range that asks for huge pages; a move hands them
// over and a clear drops them; the address space reserved for a large
// capture is taken once and given back when the capture ends.

#include "testkit/captured_bytes.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "harness/case.hpp"
#include "kit_cases.hpp"

namespace testkit {

namespace {

// The byte at `offset` of every stream written here: a pattern whose period
// (251, a prime) is no power of two, so a block copied to a wrong place or
// left out shows.
char pattern_at(std::size_t offset) { return static_cast<char>(offset % 251); }

// Writes `total` bytes of the pattern through room() and commit(), at most
// `largest_write` at a time, as a reader does with the reads the pipe gives.
CapturedBytes fill(
    std::size_t total, std::size_t largest_write,
    std::size_t reservation = CapturedBytes::kDefaultReservation) {
  CapturedBytes bytes(reservation);
  std::size_t offset = 0;
  while (offset < total) {
    const auto room = bytes.room();
    harness::check(!room.empty(), "room() is never empty");
    const std::size_t count =
        std::min({room.size(), largest_write, total - offset});
    for (std::size_t i = 0; i < count; ++i) {
      room[i] = pattern_at(offset + i);
    }
    bytes.commit(count);
    offset += count;
  }
  return bytes;
}

// This process's address space in KiB (VmSize), or -1 when it cannot be
// read. Only system calls: it runs in a forked child.
long long address_space_kib() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::array<char, 16384> buffer{};
  std::size_t length = 0;
  for (;;) {
    const ssize_t got =
        ::read(fd, buffer.data() + length, buffer.size() - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::string_view status(buffer.data(), length);
  constexpr std::string_view kField = "VmSize:";
  std::size_t at = status.find(kField);
  if (at == std::string_view::npos) return -1;
  at = status.find_first_not_of(" \t", at + kField.size());
  if (at == std::string_view::npos) return -1;
  long long kib = -1;
  std::from_chars(status.data() + at, status.data() + status.size(), kib);
  return kib;
}

std::size_t first_difference(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != pattern_at(i)) return i;
  }
  return bytes.size();
}

}  // namespace

void captured_bytes_keep_every_byte_in_order() {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = 1024 * kKiB;
  constexpr std::size_t kReserved = CapturedBytes::kDefaultReservation;
  struct Row {
    std::size_t total;
    std::size_t largest_write;
    std::size_t reservation = kReserved;
  };
  const Row rows[] = {
      {0, 1},
      {1, 1},
      {1000, 7},                    // within the first string
      {64 * kKiB, 4096},            // the string exactly full
      {64 * kKiB + 1, 65536},       // one byte into the mapping
      {3 * kMiB + 5, 65536},        // well inside the reservation
      {3 * kMiB + 5, 65536, kMiB},  // the mapping grown past it twice
      {70 * kMiB, 1 << 20},         // past the point that asks for huge pages
      {70 * kMiB, 1 << 20, kMiB},   // the same, moved as it grows
  };
  for (const Row& row : rows) {
    const CapturedBytes bytes =
        fill(row.total, row.largest_write, row.reservation);
    const std::string what =
        fmt::format("{} bytes, {} reserved", row.total, row.reservation);
    harness::check_eq(bytes.size(), row.total, what + ": size");
    harness::check_eq(bytes.view().size(), row.total, what + ": view size");
    harness::check_eq(first_difference(bytes.view()), row.total,
                      what + ": first wrong byte");
  }
}

void captured_bytes_move_hands_over_and_clear_drops() {
  for (const std::size_t total : {std::size_t{10}, std::size_t{200000}}) {
    const std::string what = fmt::format("{} bytes", total);
    CapturedBytes source = fill(total, 65536);
    CapturedBytes moved(std::move(source));
    harness::check_eq(source.size(), std::size_t{0}, what + ": moved from");
    harness::check_eq(first_difference(moved.view()), total,
                      what + ": moved to");

    CapturedBytes assigned = fill(300000, 65536);
    assigned = std::move(moved);
    harness::check_eq(assigned.size(), total, what + ": assigned size");
    harness::check_eq(first_difference(assigned.view()), total,
                      what + ": assigned bytes");

    assigned.clear();
    harness::check(assigned.empty() && assigned.view().empty(),
                   what + ": cleared");
    // Usable again after a clear.
    const auto room = assigned.room();
    std::memcpy(room.data(), "x", 1);
    assigned.commit(1);
    harness::check_eq(std::string(assigned.view()), std::string("x"),
                      what + ": written after a clear");
  }
}

// A capture past its first 64 KiB reserves address space once, whatever
// sizes it tried before one was granted, and gives it back when it ends.
// Measured in a forked child, where no other case maps memory meanwhile.
void captured_bytes_reserve_address_space_once_and_give_it_back() {
  constexpr long long kMiBInKiB = 1024;
  constexpr long long kReservedKiB =
      static_cast<long long>(CapturedBytes::kDefaultReservation / 1024);
  // Thread stacks and allocator arenas of the fork's own making stay far
  // below the sizes a leaked reservation would add.
  constexpr long long kSlackKiB = 512 * kMiBInKiB;
  int ends[2];
  harness::check(::pipe2(ends, O_CLOEXEC) == 0, "pipe2");
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::array<long long, 3> sizes{};
    sizes[0] = address_space_kib();
    {
      const CapturedBytes bytes = fill(std::size_t{2} << 20, 65536);
      sizes[1] = address_space_kib();
    }
    sizes[2] = address_space_kib();
    const bool sent = ::write(ends[1], sizes.data(), sizeof sizes) ==
                      static_cast<ssize_t>(sizeof sizes);
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  harness::check(pid > 0, "fork");
  std::array<long long, 3> sizes{-1, -1, -1};
  ssize_t got;
  do {
    got = ::read(ends[0], sizes.data(), sizeof sizes);
  } while (got < 0 && errno == EINTR);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  harness::check(got == static_cast<ssize_t>(sizeof sizes) &&
                     WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 "the measuring child reports its address space");
  const auto [before, during, after] = sizes;
  harness::check(before > 0 && during > 0 && after > 0,
                 "VmSize is readable in /proc/self/status");
  harness::check(during - before >= kMiBInKiB,
                 fmt::format("a capture past 64 KiB reserves address space; "
                             "VmSize grew by {} KiB",
                             during - before));
  harness::check(during - before <= kReservedKiB + kSlackKiB,
                 fmt::format("one reservation of at most {} KiB, not one for "
                             "every size tried; VmSize grew by {} KiB",
                             kReservedKiB, during - before));
  harness::check(after - before <= kSlackKiB,
                 fmt::format("the reservation is given back when the capture "
                             "ends; VmSize is still {} KiB above the start",
                             after - before));
}

namespace {

constexpr std::array kCases{
    harness::make_case<&captured_bytes_keep_every_byte_in_order>(
        "captured_bytes_keep_every_byte_in_order"),
    harness::make_case<&captured_bytes_move_hands_over_and_clear_drops>(
        "captured_bytes_move_hands_over_and_clear_drops"),
    harness::make_case<
        &captured_bytes_reserve_address_space_once_and_give_it_back>(
        "captured_bytes_reserve_address_space_once_and_give_it_back"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> captured_bytes_cases() {
  return kCases;
}

}  // namespace testkit
