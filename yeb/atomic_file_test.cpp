/*
 * Runs write_file_atomically on real files in scratch folders. One case makes the replacement
 * impossible and checks that an error is reported and nothing has changed; the other lets a reader
 * race a writer thread. Both end by counting the folder's entries, which would reveal a leftover
 * temporary file.
 */
#include "yeb/atomic_file.hpp"

#include <atomic>
#include <string>
#include <thread>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {
namespace {

// Counts direct entries, names with a leading dot included, which matters because the temporary
// names start with one.
std::size_t entry_count(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(folder)) {
    ++count;
  }
  return count;
}

}  // namespace

void atomic_file_failure_leaves_target_and_folder_as_they_were() {
  const ScratchFolder scratch;
  const auto folder_target = scratch.path() / "a-folder";
  std::filesystem::create_directory(folder_target);
  write_text(folder_target / "inside", "kept");

  struct Row {
    std::string_view name;
    std::filesystem::path target;
  };
  // The rows fail at different steps. Renaming a file onto a folder is refused after the temporary
  // was written, so that one has to be cleaned up; with the parent missing, the temporary cannot
  // even be created.
  const Row rows[] = {
      {"target is a folder", folder_target},
      {"parent folder missing", scratch.path() / "missing" / "file"},
  };
  for (const Row& row : rows) {
    const Status written = write_file_atomically(row.target, "new");
    harness::check(!written.ok(), std::string(row.name) + ": reported success");
    harness::check(!written.error().empty(),
                   std::string(row.name) + ": no message");
  }
  harness::check_eq(read_text(folder_target / "inside").value_or("<none>"),
                    std::string_view("kept"), "folder content");
  // The one entry is a-folder. A leftover temporary or a newly made "missing" folder would raise
  // the count.
  harness::check_eq(entry_count(scratch.path()), std::size_t{1},
                    "no temporary file left behind");
}

// A reader racing a writer sees one whole version or the other, never an
// empty or half-written file, because the content is renamed into place.
void atomic_file_readers_never_see_a_torn_file() {
  const ScratchFolder scratch;
  const auto target = scratch.path() / "record";
  // The versions differ in both letter and length, so neither a cut-off version nor a mix of the
  // two can equal one of them.
  const std::string small(1000, 'a');
  const std::string large(200000, 'b');
  const Status first = write_file_atomically(target, small);
  harness::check(first.ok(), first.error());

  std::atomic<bool> done{false};
  // A plain string is enough: the writer thread alone touches it until join, and the test reads it
  // afterwards.
  std::string writer_error;
  std::thread writer([&] {
    for (int i = 0; i < 40 && writer_error.empty(); ++i) {
      // The file starts out small, so round 0 writes the large version and each round changes the
      // content.
      const Status s = write_file_atomically(target, i % 2 ? small : large);
      if (!s.ok()) writer_error = s.error();
    }
    done = true;
  });
  std::size_t torn = 0;
  // The condition comes last so that at least one read happens even if the writer finishes first.
  do {
    const auto seen = read_text(target);
    if (!seen || (*seen != small && *seen != large)) ++torn;
  } while (!done);
  writer.join();
  harness::check(writer_error.empty(), writer_error);
  harness::check_eq(torn, std::size_t{0}, "reads that saw a torn file");
  harness::check_eq(entry_count(scratch.path()), std::size_t{1},
                    "no temporary file left behind");
}

namespace {

constexpr std::array kCases{
    harness::make_case<
        &atomic_file_failure_leaves_target_and_folder_as_they_were>(
        "atomic_file_failure_leaves_target_and_folder_as_they_were"),
    harness::make_case<&atomic_file_readers_never_see_a_torn_file>(
        "atomic_file_readers_never_see_a_torn_file"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> atomic_file_cases() { return kCases; }

}  // namespace yeb::test
