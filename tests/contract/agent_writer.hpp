// File: tests/contract/agent_writer.hpp
//
// An agent using its own spool while a yeb run is in progress, as a host's
// agent does: a thread of its own keeps one SQLite connection open (with
// the busy wait the suite's readers use) and inserts rows of its own in
// short write transactions, again and again, until it is stopped. The
// spool is the agent's, shared with yeb, so every row it committed must
// still be there once the run has ended, whatever yeb did to queue its
// own row meanwhile.
//
//   AgentWriter agent(spool_path(home, "test-yeb"), "agent-test-yeb");
//   const CapturedOutput output = run();
//   if (auto lost = agent.stop().breach(spool_path(home, "test-yeb"))) ...

#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace version_changelog::contract {

struct AgentReport {
  //! The `from_id` of the agent's rows.
  std::string sender;
  //! The bodies of the rows whose transaction committed, in order.
  std::vector<std::string> committed;
  //! Transactions that did not commit (no spool yet, busy past the wait).
  int failed = 0;

  //! What the spool at `spool` shows of the committed rows, when one is
  //! missing or shows more than once: rule agent-rows-kept broken.
  std::optional<std::string> breach(const std::filesystem::path& spool) const;
};

class AgentWriter {
 public:
  //! Starts writing at once into `spool`, when and as long as it is a
  //! database with a `messages` table; never creates it.
  AgentWriter(std::filesystem::path spool, std::string sender);
  AgentWriter(const AgentWriter&) = delete;
  AgentWriter& operator=(const AgentWriter&) = delete;
  //! Stops and joins the thread if stop() was not called.
  ~AgentWriter();

  //! Stops writing and tells what was committed; call once.
  AgentReport stop();

 private:
  void write_until_stopped();

  std::filesystem::path spool_;
  std::atomic<bool> stopping_{false};
  // Written by the thread only, read after it is joined.
  AgentReport report_;
  std::thread thread_;
};

}  // namespace version_changelog::contract
