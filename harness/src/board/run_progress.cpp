/*
 * Keeps a run's progress in a shared file, so that a fresh process can carry on after an earlier
 * one ended midway. The file holds a header, one fixed entry per table case, and then text records
 * appended one after another. create_progress must lay it out first; each RunProgress::attach then
 * counts itself in, which is how a later process knows that it resumes. Outcomes with text are
 * appended as records, by the run itself or through fail_in_progress. resume merges entries and
 * records into the cases already done, split into those whose finish was shown and those still to
 * be shown.
 */
#include "board/run_progress.hpp"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "posix/own_process.hpp"
#include "posix/system_call.hpp"

namespace harness::detail {

struct ProgressHeader {
  std::uint64_t magic;
  std::uint64_t table_size;
  // How many processes have attached so far, not how many are alive: it only grows.
  std::atomic<std::uint32_t> runners;
  std::atomic<std::uint32_t> header_shown;
  std::atomic<std::uint32_t> seed_set;
  std::atomic<std::uint64_t> seed;
  //! Bytes of text records after the fixed part.
  std::atomic<std::uint64_t> text_bytes;
};

namespace {

constexpr std::uint64_t kMagic = 0x766f722d70726f67;  // "vor-prog"

using CaseProgress = RunProgress::CaseProgress;
constexpr std::uint8_t kStartShown = RunProgress::kStartShown;
constexpr std::uint8_t kFinishShown = RunProgress::kFinishShown;
// An entry's state holds kEnded plus the numeric value of the result, so one byte says both that
// the case ended and how; resume subtracts kEnded to get the result back.
constexpr std::uint8_t kEnded = RunProgress::kEnded;

using Header = ProgressHeader;

static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// A text record: what a plain pass does not need, appended.
struct RecordHead {
  std::uint64_t table_index;
  std::uint64_t message_bytes;
  std::uint64_t output_bytes;
  std::int64_t duration_ns;
  std::uint32_t result;
  // Fills what would otherwise be four padding bytes: the head is written out as raw memory, 40
  // bytes in all, and padding would carry indeterminate values.
  std::uint32_t unused;
};

std::size_t fixed_size(std::size_t table_size) {
  return sizeof(Header) + table_size * sizeof(CaseProgress);
}

CaseProgress* cases_of(Header* header) {
  return reinterpret_cast<CaseProgress*>(reinterpret_cast<char*>(header) +
                                         sizeof(Header));
}

Header* map_progress(int fd, std::size_t table_size) {
  void* memory = mmap(nullptr, fixed_size(table_size), PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* header = static_cast<Header*>(memory);
  // A different table size would put the entries and the records at other offsets, so such a file
  // is refused. The check reads through the mapping, so the file must already have been sized by
  // create_progress.
  if (header->magic != kMagic || header->table_size != table_size) {
    munmap(memory, fixed_size(table_size));
    return nullptr;
  }
  return header;
}

// Appends one record behind the confirmed ones. The end is read here and stored only after the
// write, so two appenders at once would overwrite each other: append_text holds a mutex, and a
// caller in another process must wait until no runner appends.
void append_record(int fd, Header* header, std::size_t table_index,
                   const CaseOutcome& outcome) {
  const RecordHead head{table_index,
                        outcome.message.size(),
                        outcome.output.size(),
                        outcome.duration.count(),
                        static_cast<std::uint32_t>(outcome.result),
                        0};
  const std::string& message = outcome.message;
  const std::string& output = outcome.output;
  std::string record(reinterpret_cast<const char*>(&head), sizeof head);
  record += message;
  record += output;
  const std::uint64_t at = header->text_bytes.load();
  // The first record starts right after the entries. With a 5-byte message and 10 bytes of output
  // it takes 40 + 15 = 55 bytes, so the next one starts 55 bytes further on.
  const off_t offset = static_cast<off_t>(fixed_size(header->table_size) + at);
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = retry_on_eintr([&] {
      return pwrite(fd, record.data() + done, record.size() - done,
                    offset + static_cast<off_t>(done));
    });
    // The count has not moved, so the next append starts at the same place and overwrites the
    // partial record.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
  // Only a whole record counts.
  header->text_bytes.store(at + record.size(), std::memory_order_release);
}

// The outcomes recorded with their text, by table index, without their
// descriptors.
std::map<std::size_t, CaseOutcome> read_records(int fd, const Header* header) {
  std::map<std::size_t, CaseOutcome> records;
  std::string bytes =
      read_file_from(fd, static_cast<off_t>(fixed_size(header->table_size)));
  // Drops whatever lies beyond the confirmed count, such as a record whose writer ended halfway
  // through.
  bytes.resize(std::min<std::size_t>(
      bytes.size(), header->text_bytes.load(std::memory_order_acquire)));
  std::size_t at = 0;
  while (bytes.size() - at >= sizeof(RecordHead)) {
    RecordHead head{};
    std::memcpy(&head, bytes.data() + at, sizeof head);
    at += sizeof head;
    if (bytes.size() - at < head.message_bytes + head.output_bytes) break;
    // A later record for the same index overwrites the earlier one, so the last one written holds.
    CaseOutcome& text = records[head.table_index];
    text.result = static_cast<CaseOutcome::Result>(head.result);
    text.duration = std::chrono::nanoseconds(head.duration_ns);
    text.message = bytes.substr(at, head.message_bytes);
    text.output = bytes.substr(at + head.message_bytes, head.output_bytes);
    at += head.message_bytes + head.output_bytes;
  }
  return records;
}

// How long a handler waits for a batch of lines: a console that does not
// take them (a full pipe) must not keep the process from ending.
constexpr long kLinesWaitSteps = 200;
// 200 steps of 1'000'000 ns make a wait of about 200 ms at most.
constexpr long kLinesWaitStepNs = 1'000'000;

}  // namespace

void RunProgress::attach(int fd, std::span<const CaseDescriptor> table) {
  Header* header = map_progress(fd, table.size());
  if (header == nullptr) return;
  // fetch_add returns the count before this process: 0 for the first runner, which has nothing to
  // resume, and 1 or more for those that follow.
  const std::uint32_t earlier_runners = header->runners.fetch_add(1);
  resumed_ = earlier_runners > 0;
  header_ = header;
  fd_ = fd;
  table_ = table;
  // The thread that attaches is the one that writes the report.
  lines_thread_.store(gettid(), std::memory_order_relaxed);
  cases_ = cases_of(header);
}

void RunProgress::append_text(std::size_t table_index,
                              const CaseOutcome& outcome) {
  const std::lock_guard lock(append_mutex_);
  append_record(fd_, header_, table_index, outcome);
}

// Parks the calling thread for good. Clearing the flag first releases a thread waiting in
// end_in_step; the loop is needed because pause returns after each handled signal.
void RunProgress::stop_writing() {
  writing_lines_.store(0);
  for (;;) pause();
}

void RunProgress::end_in_step() {
  if (header_ == nullptr) return;
  ending_.store(1);
  // The thread that writes the lines cannot wait for itself: its flag would stay set for the whole
  // wait.
  if (lines_thread_.load(std::memory_order_relaxed) == gettid()) return;
  for (long step = 0; step < kLinesWaitSteps && writing_lines_.load() != 0;
       ++step) {
    const timespec pause_for{0, kLinesWaitStepNs};
    nanosleep(&pause_for, nullptr);
  }
}

void RunProgress::header_shown() {
  if (header_ != nullptr) header_->header_shown.store(1);
}

void RunProgress::note_shuffle_seed(std::uint64_t seed) {
  // The first seed stands: a later runner's call changes nothing, so the order of the run stays
  // that of the first.
  if (header_ == nullptr || header_->seed_set.load() != 0) return;
  header_->seed.store(seed);
  header_->seed_set.store(1, std::memory_order_release);
}

// Sorts each case with any trace in the file into shown or pending, and leaves the others false in
// done, still to be run. Gives nothing for a first runner or without an attached file.
std::optional<Resume> RunProgress::resume() const {
  if (header_ == nullptr || !resumed_) return std::nullopt;
  Header* progress = header_;
  Resume resume;
  resume.header_shown = progress->header_shown.load() != 0;
  if (progress->seed_set.load(std::memory_order_acquire) != 0) {
    resume.shuffle_seed = progress->seed.load();
  }
  const std::size_t size = progress->table_size;
  resume.done.assign(size, false);
  resume.table = table_;
  std::map<std::size_t, CaseOutcome> records = read_records(fd_, progress);
  // Each index is looked up once.
  const auto with_text = [&](std::size_t index, CaseOutcome& outcome) {
    const auto found = records.find(index);
    if (found == records.end()) return false;
    // Replaces the whole outcome, so the record's result and duration win over those of the entry.
    // Records carry no descriptor, so it is set again here.
    outcome = std::move(found->second);
    outcome.descriptor = &table_[index];
    return true;
  };
  const CaseProgress* entries = cases_of(progress);
  for (std::size_t index = 0; index < size; ++index) {
    const CaseProgress& entry = entries[index];
    const std::uint8_t state = entry.state.load(std::memory_order_acquire);
    const std::uint8_t bits = entry.shown.load(std::memory_order_acquire);
    // A case that ended its runner has the supervisor's record alone.
    if (state == 0 && bits == 0 && records.count(index) == 0) continue;
    resume.done[index] = true;
    CaseOutcome outcome;
    outcome.descriptor = &table_[index];
    outcome.duration = std::chrono::nanoseconds(entry.duration_ns.load());
    if ((bits & kFinishShown) != 0) {
      if (state >= kEnded) {
        outcome.result = static_cast<CaseOutcome::Result>(state - kEnded);
      }
      // A case that ended its runner has the supervisor's record.
      const bool recorded = with_text(index, outcome);
      resume.shown.push_back(std::move(outcome));
      // Runs parallel to shown, one flag per outcome, so both must be appended to together.
      resume.shown_never_began.push_back(state < kEnded && !recorded);
      continue;
    }
    // Failed by the supervisor, or ended just before its runner did, with
    // its lines not yet out: its outcome holds.
    const bool recorded = with_text(index, outcome);
    if (!recorded && state >= kEnded) {
      outcome.result = static_cast<CaseOutcome::Result>(state - kEnded);
    }
    // For example, a case whose start was shown but which has state 0 and no record is pending
    // with both flags true.
    resume.pending.push_back({std::move(outcome), (bits & kStartShown) != 0,
                              !recorded && state == 0});
  }
  return resume;
}

UniqueFd create_progress(std::size_t table_size) {
  UniqueFd fd(memfd_create("harness-run-progress", MFD_CLOEXEC));
  if (!fd ||
      ftruncate(fd.get(), static_cast<off_t>(fixed_size(table_size))) != 0) {
    return {};
  }
  void* memory = mmap(nullptr, fixed_size(table_size), PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return {};
  auto* header = new (memory) Header{};
  header->table_size = table_size;
  // Set after the table size, as the mark that the header is filled in. The entries need no setup:
  // the zeros from ftruncate mean not ended and nothing shown.
  header->magic = kMagic;
  munmap(memory, fixed_size(table_size));
  return fd;
}

void fail_in_progress(int fd, std::size_t table_size, std::size_t table_index,
                      const std::string& message, const std::string& output) {
  Header* header = map_progress(fd, table_size);
  if (header == nullptr) return;
  if (table_index < table_size) {
    CaseOutcome outcome;
    outcome.result = CaseOutcome::Result::failed_with_message;
    outcome.message = message;
    outcome.output = output;
    // Adds a record only and leaves the case's entry as it is; resume finds the case by its record
    // even when the entry is still all zero.
    append_record(fd, header, table_index, outcome);
  }
  munmap(header, fixed_size(table_size));
}

bool progress_began(int fd, std::size_t table_size) {
  Header* header = map_progress(fd, table_size);
  if (header == nullptr) return false;
  // Creating the file leaves the count at 0, so this turns true only once a runner has attached.
  const bool began = header->runners.load() > 0;
  munmap(header, fixed_size(table_size));
  return began;
}

}  // namespace harness::detail
