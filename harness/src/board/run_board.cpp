/*
 * Lets a process that runs cases leave a live account of them in a shared memory file, which
 * another process can read even after the first has died. RunBoard::attach lays the file out as a
 * header followed by one slot per worker, and must come before the other RunBoard calls, which do
 * nothing without it. A worker thread claims a slot at its first followed case and alone writes to
 * it from then on, so no lock is needed. The text in a slot is a ring holding the newest bytes.
 * read_board maps the file read-only and rebuilds the running cases from the slots.
 */
#include "board/run_board.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "board/run_progress.hpp"

namespace harness::detail {

struct BoardHeader {
  std::uint64_t magic;
  std::uint32_t slot_count;
  // Counts claims, not slots in use, so it passes slot_count when more threads ask than there are
  // slots.
  std::atomic<std::uint32_t> next_slot;
  std::atomic<std::uint32_t> report_complete;
  std::atomic<std::int32_t> report_status;
  std::atomic<std::uint32_t> abandoned;
  std::atomic<std::uint32_t> end_explained;
};

namespace {

constexpr std::uint64_t kMagic = 0x766f722d626f6172;  // "vor-boar"

struct Slot {
  //! The table index of the case running, or -1.
  std::atomic<std::int64_t> case_index;
  std::atomic<std::int64_t> started_ns;
  //! Bytes the case has had captured; byte i is at text[i % size].
  std::atomic<std::uint64_t> written;
  char text[kSlotTextBytes];
};

using Header = BoardHeader;

// Another process reads these while the runner lives.
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
// An atomic that is not lock-free would rely on a lock private to one process, which cannot guard
// a shared mapping.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

Slot* slots_of(Header* header) {
  return reinterpret_cast<Slot*>(reinterpret_cast<char*>(header) +
                                 sizeof(Header));
}

std::size_t board_size(std::size_t slots) {
  return sizeof(Header) + slots * sizeof(Slot);
}

// The slot of the case the calling thread runs: a worker keeps one slot
// from case to case.
thread_local Slot* own_slot = nullptr;

std::atomic<RunBoard*> attached_board{nullptr};

}  // namespace

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

RunBoard* process_board() noexcept {
  return attached_board.load(std::memory_order_acquire);
}

RunBoard::~RunBoard() {
  RunBoard* self = this;
  // Clears the pointer only if it names this board; destroying a board that was not attached
  // leaves the attached one in place.
  attached_board.compare_exchange_strong(self, nullptr);
}

void RunBoard::attach(const BoardFiles& files,
                      std::span<const CaseDescriptor> table,
                      std::size_t workers) {
  const int board_fd = files.board;
  if (files.progress >= 0) progress_.attach(files.progress, table);
  // Whatever ends the supervisor ends the cases too, as an interrupt would;
  // it may have ended before the request was made.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A process whose parent has died gets another parent, so the ids differ. _Exit skips
  // destructors and atexit handlers; the status is 128 + 15 = 143, as a shell reports an end by
  // SIGTERM.
  if (getppid() != files.supervisor) std::_Exit(128 + SIGTERM);

  if (workers == 0) workers = 1;
  const std::size_t size = board_size(workers);
  // Returning here or after a failed mmap leaves header_ null: the run goes on, and the later
  // calls do nothing.
  if (ftruncate(board_fd, static_cast<off_t>(size)) != 0) return;
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, board_fd, 0);
  if (memory == MAP_FAILED) return;
  auto* header = new (memory) Header{};
  header->slot_count = static_cast<std::uint32_t>(workers);
  Slot* slots = slots_of(header);
  for (std::size_t i = 0; i < workers; ++i) {
    // The zeros of a fresh file would read as table index 0, a real case, so the slots are marked
    // idle before the magic makes the board readable.
    slots[i].case_index.store(-1);
  }
  header->magic = kMagic;
  header_ = header;
  table_ = table;
  descriptors_fd_ = files.descriptors;
  attached_board.store(this, std::memory_order_release);
}

std::int64_t RunBoard::case_started(const CaseDescriptor& descriptor) {
  if (header_ == nullptr) return -1;
  const std::size_t index = table_index(table_, descriptor);
  if (index >= table_.size()) return -1;
  if (own_slot == nullptr) {
    const std::uint32_t slot = header_->next_slot.fetch_add(1);
    // Slots are not given back, so a thread refused here asks again at its next case and is
    // refused again.
    if (slot >= header_->slot_count) return -1;
    own_slot = &slots_of(header_)[slot];
  }
  own_slot->written.store(0, std::memory_order_relaxed);
  own_slot->started_ns.store(monotonic_ns(), std::memory_order_relaxed);
  // The index goes last, with release order: a reader that sees it also sees the new start time
  // and the emptied text count.
  own_slot->case_index.store(static_cast<std::int64_t>(index),
                             std::memory_order_release);
  return static_cast<std::int64_t>(index);
}

void RunBoard::case_ended() {
  if (own_slot != nullptr) own_slot->case_index.store(-1);
}

void RunBoard::mirror(std::string_view text) {
  Slot* slot = own_slot;
  if (slot == nullptr || text.empty()) return;
  std::uint64_t written = slot->written.load(std::memory_order_relaxed);
  // For 70000 bytes into an empty slot, the first 4464 are skipped but still counted. The other
  // 65536 start at offset 4464: 61072 fill the ring to its end and 4464 wrap to the front.
  if (text.size() > kSlotTextBytes) {
    written += text.size() - kSlotTextBytes;
    text.remove_prefix(text.size() - kSlotTextBytes);
  }
  const std::size_t at = written % kSlotTextBytes;
  const std::size_t first = std::min(text.size(), kSlotTextBytes - at);
  std::memcpy(slot->text + at, text.data(), first);
  std::memcpy(slot->text, text.data() + first, text.size() - first);
  slot->written.store(written + text.size(), std::memory_order_release);
}

void RunBoard::note_end_explained() {
  if (header_ != nullptr) header_->end_explained.store(1);
}

void RunBoard::report_complete(int status, bool abandoned) {
  if (header_ == nullptr) return;
  header_->report_status.store(status);
  header_->abandoned.store(abandoned ? 1 : 0);
  // Stored last, so that a reader who finds the flag set also finds the status and the abandoned
  // mark that belong to it.
  header_->report_complete.store(1, std::memory_order_release);
}

std::string BoardView::Running::kept_text() const {
  if (cut_bytes == 0) return text;
  // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on
  // "[" + std::to_string(...).
  std::string kept = "[";
  kept += std::to_string(cut_bytes);
  kept += " earlier bytes not kept]\n";
  kept += text;
  return kept;
}

BoardView read_board(int board_fd, bool with_text) {
  BoardView view;
  struct stat status {};
  if (fstat(board_fd, &status) != 0 ||
      static_cast<std::size_t>(status.st_size) < sizeof(Header)) {
    return view;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* memory = mmap(nullptr, size, PROT_READ, MAP_SHARED, board_fd, 0);
  if (memory == MAP_FAILED) return view;
  const auto* header = static_cast<const Header*>(memory);
  // A file that was sized but not set up holds zeros and fails this test, which leaves the view
  // empty.
  if (header->magic == kMagic) {
    view.report_complete =
        header->report_complete.load(std::memory_order_acquire) != 0;
    view.report_status = header->report_status.load();
    view.abandoned = header->abandoned.load() != 0;
    view.end_explained = header->end_explained.load() != 0;
    // Bounded by what the file can hold, so that the loop stays inside the mapping whatever
    // slot_count says.
    const std::size_t count = std::min<std::size_t>(
        header->slot_count, (size - sizeof(Header)) / sizeof(Slot));
    const Slot* slots = slots_of(const_cast<Header*>(header));
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t index =
          slots[i].case_index.load(std::memory_order_acquire);
      if (index < 0) continue;
      BoardView::Running running{
          static_cast<std::size_t>(index), slots[i].started_ns.load(), {}, 0};
      if (with_text) {
        const std::uint64_t written = slots[i].written.load();
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(written, kSlotTextBytes));
        // With 70000 bytes written, 65536 are kept and 4464 cut. The oldest kept byte is at offset
        // 4464, so 61072 bytes are taken from there and 4464 from the front. With 100 written,
        // nothing is cut and reading starts at 0.
        running.cut_bytes = written - kept;
        const std::size_t start = (written - kept) % kSlotTextBytes;
        const std::size_t first = std::min(kept, kSlotTextBytes - start);
        running.text.assign(slots[i].text + start, first);
        running.text.append(slots[i].text, kept - first);
      }
      view.running.push_back(std::move(running));
    }
  }
  munmap(memory, size);
  return view;
}

}  // namespace harness::detail
