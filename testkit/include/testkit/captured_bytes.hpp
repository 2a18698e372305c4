// File: testkit/captured_bytes.hpp
//
// The bytes that one reader takes from a child's output pipe, kept without
// ever being copied as they grow. Small outputs, nearly every run, stay in
// an ordinary string. Past 64 KiB they move once into a private anonymous
// mapping with room reserved for gigabytes, which the kernel moves by its
// page tables (mremap) if ever that is not enough, so the bytes are never
// copied again and the memory held is the bytes read plus a few percent: a
// string grown by appending doubles, holds up to twice the bytes and copies
// them at every step. Pages are faulted in
// ahead of the reads in batches, one system call each, instead of one trap
// per page, which on a virtual machine is most of what a large capture
// costs.
//
//   CapturedBytes bytes;
//   const std::span<char> room = bytes.room();
//   bytes.commit(::read(fd, room.data(), room.size()));
//   std::string_view everything = bytes;

#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace testkit {

class CapturedBytes {
 public:
  //! Address space taken at once when the bytes outgrow the string.
  static constexpr std::size_t kDefaultReservation = std::size_t{16} << 30;

  CapturedBytes() = default;
  //! Reserves `reservation` bytes of address space instead of the default,
  //! at least 1 MiB; the mapping grows past it all the same.
  explicit CapturedBytes(std::size_t reservation) noexcept;
  CapturedBytes(CapturedBytes&& other) noexcept;
  CapturedBytes& operator=(CapturedBytes&& other) noexcept;
  CapturedBytes(const CapturedBytes&) = delete;
  CapturedBytes& operator=(const CapturedBytes&) = delete;
  ~CapturedBytes();

  //! Everything committed so far, in order.
  std::string_view view() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  //! Free room for the next read, never empty. Throws std::bad_alloc when
  //! the memory cannot grow.
  std::span<char> room();
  //! `count` bytes, at most the size of the last room(), were written there.
  void commit(std::size_t count) noexcept;
  //! Drops everything and gives the memory back.
  void clear() noexcept;

 private:
  void swap(CapturedBytes& other) noexcept;
  void move_into_mapping();
  void grow_mapping();
  void populate_ahead() noexcept;
  void unmap() noexcept;

  std::size_t reservation_ = kDefaultReservation;
  std::string small_;
  char* mapped_ = nullptr;
  std::size_t capacity_ = 0;   // bytes mapped
  std::size_t populated_ = 0;  // bytes faulted in, from the start
  std::size_t size_ = 0;
  bool huge_pages_asked_ = false;
};

std::ostream& operator<<(std::ostream& out, const CapturedBytes& bytes);

}  // namespace testkit
