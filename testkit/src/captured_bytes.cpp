#include "testkit/captured_bytes.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace testkit {

namespace {

constexpr std::size_t kPage = std::size_t{4} << 10;
constexpr std::size_t kFirstSmall = std::size_t{1} << 10;
// Up to here an ordinary string: mapping and unmapping memory in a
// threaded process costs every processor a TLB flush, which small outputs
// need not pay.
constexpr std::size_t kSmallLimit = std::size_t{64} << 10;
// The least address space taken when the bytes move into a mapping.
constexpr std::size_t kLeastReservation = std::size_t{1} << 20;
// Faulting ahead by a thirty-second of what was read keeps the memory held
// within about 3% of the bytes.
constexpr std::size_t kPopulateShare = 32;
constexpr std::size_t kLeastPopulate = std::size_t{64} << 10;
// On a virtual machine, writing fresh memory in 4 KiB pages costs several
// times what it costs in 2 MiB pages. A huge page is faulted in whole, so
// only a capture large enough that one partly used huge page weighs little
// (2 MiB in 24, 8%) asks for them.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePagesFrom = std::size_t{24} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

CapturedBytes::CapturedBytes(std::size_t reservation) noexcept
    : reservation_(reservation) {}

// A move leaves `other` as a new, empty buffer.
CapturedBytes::CapturedBytes(CapturedBytes&& other) noexcept { swap(other); }

CapturedBytes& CapturedBytes::operator=(CapturedBytes&& other) noexcept {
  CapturedBytes(std::move(other)).swap(*this);
  return *this;
}

void CapturedBytes::swap(CapturedBytes& other) noexcept {
  std::swap(reservation_, other.reservation_);
  small_.swap(other.small_);
  std::swap(mapped_, other.mapped_);
  std::swap(capacity_, other.capacity_);
  std::swap(populated_, other.populated_);
  std::swap(size_, other.size_);
  std::swap(huge_pages_asked_, other.huge_pages_asked_);
}

CapturedBytes::~CapturedBytes() { unmap(); }

std::string_view CapturedBytes::view() const noexcept {
  if (mapped_ != nullptr) return {mapped_, size_};
  return {small_.data(), size_};
}

std::span<char> CapturedBytes::room() {
  if (mapped_ == nullptr) {
    if (size_ < small_.size()) {
      return {small_.data() + size_, small_.size() - size_};
    }
    if (size_ < kSmallLimit) {
      small_.resize(std::clamp(2 * size_, kFirstSmall, kSmallLimit));
      return {small_.data() + size_, small_.size() - size_};
    }
    move_into_mapping();
  }
  if (size_ == populated_) {
    if (populated_ == capacity_) grow_mapping();
    populate_ahead();
  }
  return {mapped_ + size_, populated_ - size_};
}

void CapturedBytes::commit(std::size_t count) noexcept { size_ += count; }

void CapturedBytes::clear() noexcept {
  unmap();
  small_ = std::string();
  size_ = 0;
}

// Address space is reserved generously up front (pages not written hold
// no memory, and MAP_NORESERVE keeps the reservation out of the commit
// charge), so that the mapping almost never has to move. Where the system
// refuses (strict overcommit), less is asked for.
void CapturedBytes::move_into_mapping() {
  std::size_t length = std::max(reservation_, kLeastReservation);
  void* memory = MAP_FAILED;
  for (;;) {
    memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED || length <= kLeastReservation) break;
    length = std::max(length / 4, kLeastReservation);
  }
  if (memory == MAP_FAILED) throw std::bad_alloc();
  mapped_ = static_cast<char*>(memory);
  capacity_ = length;
  populated_ = 0;
  populate_ahead();
  std::memcpy(mapped_, small_.data(), size_);
  small_ = std::string();
}

// Past the reservation, doubling the mapping doubles only address space:
// untouched pages hold no memory, and the kernel moves page tables, not
// bytes.
void CapturedBytes::grow_mapping() {
  const std::size_t capacity = 2 * capacity_;
  void* memory = ::mremap(mapped_, capacity_, capacity, MREMAP_MAYMOVE);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  mapped_ = static_cast<char*>(memory);
  capacity_ = capacity;
}

// A hint only: where the kernel cannot populate (older than Linux 5.14, or
// short of memory right now), the pages are faulted in as they are written.
//
// Small pages are faulted ahead by a share of what was read. With huge pages
// the kernel faults in the whole huge page around any address, so the room
// ends at the huge-page boundary past the next reads: more would only hold
// memory early.
void CapturedBytes::populate_ahead() noexcept {
  // The advice belongs to the mapping, which keeps it as it grows or moves;
  // asked once the capture is large, it covers the whole mapping.
  if (!huge_pages_asked_ && size_ >= kHugePagesFrom) {
    huge_pages_asked_ = true;
    ::madvise(mapped_, capacity_, MADV_HUGEPAGE);
  }
  const std::size_t from = std::max(populated_, size_);
  std::size_t end =
      from + round_up(std::max(size_ / kPopulateShare, kLeastPopulate), kPage);
  if (huge_pages_asked_) {
    const auto start = reinterpret_cast<std::uintptr_t>(mapped_);
    end = round_up(start + from + kLeastPopulate, kHugePage) - start;
  }
  end = std::min(end, capacity_);
  ::madvise(mapped_ + populated_, end - populated_, MADV_POPULATE_WRITE);
  populated_ = end;
}

void CapturedBytes::unmap() noexcept {
  if (mapped_ != nullptr) ::munmap(std::exchange(mapped_, nullptr), capacity_);
  capacity_ = 0;
  populated_ = 0;
  huge_pages_asked_ = false;
}

std::ostream& operator<<(std::ostream& out, const CapturedBytes& bytes) {
  return out << bytes.view();
}

}  // namespace testkit
