/*
 * Turns the way a runner ended, together with the last reading of its board, into text for
 * standard error and a decision about the run. goes_on_without is asked first and fails the cases
 * that were running; judge_runner_end gives the final status once the run goes no further. Both
 * only append to the caller's `lines` and keep nothing between calls.
 */
#include "supervise/runner_end.hpp"

#include <sys/wait.h>

#include <cstring>
#include <string_view>

#include "harness/text.hpp"
#include "posix/failure_status.hpp"
#include "posix/process_end.hpp"

namespace harness::detail {
namespace {

// An index past the table gives "(unknown)" instead of a read outside the span: with 3 cases,
// index 3 is already out.
std::string_view case_name(std::span<const CaseDescriptor> cases,
                           std::size_t index) {
  return index < cases.size() ? cases[index].name : "(unknown)";
}

// Why the report is cut, for the line of each case that was running.
std::string early_end(const RunnerEnd& end) {
  // The timeout message is complete as it stands; only the wait status wording needs to say that
  // the report was cut.
  if (end.killed_after) return ended_case_message(end);
  return ended_case_message(end) + " before the report was complete";
}

// The descriptor file holds the raw writes of the one case a single worker
// runs.
std::string_view descriptor_text_of(const RunnerEnd& end) {
  // With two cases running, nothing tells whose bytes these are, so neither gets them. The view
  // borrows from `end`, which must outlive it.
  return end.board.running.size() == 1 ? std::string_view(end.descriptor_text)
                                       : std::string_view();
}

void add_evidence(const BoardView::Running& running, std::string_view name,
                  std::string_view descriptor_text, std::string& lines) {
  if (running.text.empty() && descriptor_text.empty()) return;
  lines += "---- ";
  lines += name;
  lines += " output so far ----\n";
  lines += decode_utf8_lossy(running.kept_text());
  lines += decode_utf8_lossy(descriptor_text);
  // `lines` cannot be empty here, since the heading has just been appended.
  if (lines.back() != '\n') lines += '\n';
}

}  // namespace

std::string ended_case_message(const RunnerEnd& end) {
  // Tested before the wait status, which would only show the supervisor's own kill and not the
  // time limit behind it.
  if (end.killed_after) {
    return timed_out_text(*end.killed_after) +
           ", and the process running it was stopped, so it was killed";
  }
  return "the process running it " + describe_wait_status(end.wait_status);
}

bool goes_on_without(const RunnerEnd& end,
                     std::span<const CaseDescriptor> cases,
                     const EndedCaseSink& fail, std::string& lines) {
  const BoardView& board = end.board;
  // With no case running there is none to fail, so a fresh runner would have made no progress.
  if (board.report_complete || board.running.empty()) return false;
  const std::string message = ended_case_message(end);
  // An explanation on the board cannot account for a later kill by the supervisor, so a timeout is
  // still printed.
  const bool named = board.end_explained && !end.killed_after;
  for (const BoardView::Running& running : board.running) {
    if (!named) {
      lines += "\nerror: test ";
      lines += case_name(cases, running.table_index);
      lines += " failed: " + message + "; the run goes on without it\n";
    }
    // Called for named cases too: `named` only holds back the printed line. The text goes over
    // undecoded, unlike in add_evidence.
    fail(running.table_index, message,
         running.kept_text() + std::string(descriptor_text_of(end)));
  }
  return true;
}

SupervisedEnd judge_runner_end(const RunnerEnd& end,
                               std::span<const CaseDescriptor> cases,
                               std::string& lines) {
  const BoardView& board = end.board;
  const bool exited = WIFEXITED(end.wait_status);
  if (board.report_complete && !end.killed_after) {
    // WEXITSTATUS means something only after a normal exit, hence `exited` first. A reported 0
    // with exit status 0 returns 0; a reported 0 with exit status 3 falls through to the failure
    // status.
    if (exited && WEXITSTATUS(end.wait_status) == board.report_status) {
      return {board.report_status, board.abandoned};
    }
    // The report stands, but something after it (a thread a case left
    // behind, a destructor, a leak check) ended the process otherwise.
    lines += "\nerror: the process running the tests " +
             describe_wait_status(end.wait_status) +
             " after its report was complete\n";
    return {kFailureStatus, board.abandoned};
  }

  // An in-process handler has already named the case and how it ended.
  const bool named = board.end_explained && !end.killed_after;
  if (!named) {
    // The loop below prints nothing for an empty list, so this line is then the only explanation.
    if (board.running.empty()) {
      lines += "\nerror: the process running the tests " +
               describe_wait_status(end.wait_status) +
               " before the report was complete, while no test was running\n";
    }
    for (const BoardView::Running& running : board.running) {
      lines += "\nerror: test ";
      lines += case_name(cases, running.table_index);
      lines += " failed: " + early_end(end) + "; the run ends here\n";
    }
  }
  // Evidence is added even when a handler has named the case.
  const std::string_view descriptor_text = descriptor_text_of(end);
  for (const BoardView::Running& running : board.running) {
    add_evidence(running, case_name(cases, running.table_index),
                 descriptor_text, lines);
  }
  return {kFailureStatus, true};
}

}  // namespace harness::detail
