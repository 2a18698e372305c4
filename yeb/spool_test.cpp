/*
 * Runs enqueue_message against real SQLite files: what it stores, what it reports when the
 * database cannot be used, and what happens when threads write at once. Stored rows are read back
 * with spool_bodies by data home, perch and sender, so those cases put the spool under
 * yebery/test-yeb. No case names a receipt token.
 */
#include "yeb/spool.hpp"

#include <string>
#include <thread>
#include <vector>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {

void spool_enqueue_creates_the_table_and_keeps_bodies_verbatim() {
  const ScratchFolder home;
  const auto spool = home.path() / "yebery" / "test-yeb" / "spool.db";
  // enqueue_message creates the database file and its table but not the folder around them.
  std::filesystem::create_directories(spool.parent_path());
  // Bodies reach SQLite as bound values, so the quote and DROP TABLE in the second are stored as
  // plain text. The third carries a line break, double quotes and a multi-byte UTF-8 character.
  static constexpr std::string_view kBodies[] = {
      "<vor-version-changelog>first</vor-version-changelog>",
      "'); DROP TABLE messages; --",
      "line one\nline two \"quoted\" \xe2\x80\x94 dash",
  };
  for (const std::string_view body : kBodies) {
    const Status queued = enqueue_message(spool, kVersionChangeSender, body);
    harness::check(queued.ok(), queued.error());
  }
  // A fourth row from another sender: the count below must still be 3, which shows that the rows
  // are told apart by from_id.
  const Status other = enqueue_message(spool, "someone-else", "not counted");
  harness::check(other.ok(), other.error());

  const auto bodies =
      spool_bodies(home.path(), "test-yeb", kVersionChangeSender);
  harness::check_eq(bodies.size(), std::size(kBodies), "version-change rows");
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    harness::check_eq(bodies[i], kBodies[i], "body in insertion order");
  }
}

void spool_enqueue_reports_an_unusable_database() {
  const ScratchFolder home;
  struct Row {
    std::string_view name;
    std::filesystem::path spool;
  };
  std::filesystem::create_directories(home.path() / "folder.db");
  // SQLite reads a file's header only when a statement first needs it, so this one fails after the
  // open. The folder and the missing parent already fail at the open.
  write_text(home.path() / "garbage.db", std::string(4096, 'x'));
  const Row rows[] = {
      {"spool is a folder", home.path() / "folder.db"},
      {"spool is not a database", home.path() / "garbage.db"},
      {"perch folder missing", home.path() / "missing" / "spool.db"},
  };
  for (const Row& row : rows) {
    const Status queued = enqueue_message(row.spool, kVersionChangeSender, "b");
    harness::check(!queued.ok(), std::string(row.name) + ": reported success");
    harness::check(
        queued.error().find(row.spool.string()) != std::string::npos,
        std::string(row.name) + ": message lacks the path: " + queued.error());
  }
}

// Several writers racing on a fresh spool: each must wait for the lock,
// not fail, and the table must be created exactly once.
void spool_concurrent_enqueues_all_succeed() {
  const ScratchFolder home;
  const auto spool = home.path() / "yebery" / "test-yeb" / "spool.db";
  std::filesystem::create_directories(spool.parent_path());
  constexpr int kWriters = 4;
  constexpr int kMessagesEach = 10;
  // One slot for each writer, sized before the threads start, so they store errors without a lock.
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w is copied because the loop goes on changing it; the rest is shared by reference and
    // outlives the threads, which are joined below.
    writers.emplace_back([&, w] {
      for (int m = 0; m < kMessagesEach; ++m) {
        // Each call opens its own connection, so the writers compete for the file's lock just as
        // separate processes would.
        const Status queued = enqueue_message(
            spool, kVersionChangeSender,
            "writer " + std::to_string(w) + " message " + std::to_string(m));
        if (!queued.ok()) {
          errors[static_cast<std::size_t>(w)] = queued.error();
          // Stops at the first failure, so the slot keeps the error that came first.
          return;
        }
      }
    });
  }
  // Joining comes before the errors and rows are read, since until then a writer may still be
  // changing them.
  for (std::thread& writer : writers) writer.join();
  for (const std::string& error : errors) harness::check(error.empty(), error);
  harness::check_eq(
      spool_bodies(home.path(), "test-yeb", kVersionChangeSender).size(),
      std::size_t{kWriters * kMessagesEach}, "rows after concurrent writers");
}

namespace {

constexpr std::array kCases{
    harness::make_case<&spool_concurrent_enqueues_all_succeed>(
        "spool_concurrent_enqueues_all_succeed"),
    harness::make_case<
        &spool_enqueue_creates_the_table_and_keeps_bodies_verbatim>(
        "spool_enqueue_creates_the_table_and_keeps_bodies_verbatim"),
    harness::make_case<&spool_enqueue_reports_an_unusable_database>(
        "spool_enqueue_reports_an_unusable_database"),
};
// The build stops if a case is added out of name order.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> spool_cases() { return kCases; }

}  // namespace yeb::test
