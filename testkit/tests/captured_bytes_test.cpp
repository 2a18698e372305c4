// Tests of the capture buffer: bytes come back whole and in order across
// the move from a string into a mapping, across every growth of the
// mapping and into the range that asks for huge pages; a move hands them
// over and a clear drops them.

#include "testkit/captured_bytes.hpp"

#include <fmt/format.h>

#include <algorithm>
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

namespace {

constexpr std::array kCases{
    harness::make_case<&captured_bytes_keep_every_byte_in_order>(
        "captured_bytes_keep_every_byte_in_order"),
    harness::make_case<&captured_bytes_move_hands_over_and_clear_drops>(
        "captured_bytes_move_hands_over_and_clear_drops"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> captured_bytes_cases() {
  return kCases;
}

}  // namespace testkit
