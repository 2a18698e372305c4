// File: harness/src/run/muted_report.hpp
//
// The report's console written to nowhere while this lives: a runner that
// goes on after another replays the events whose lines that runner wrote,
// so that counts, the failures block and a junit document hold every case,
// without writing those lines twice. The console's descriptor points at
// /dev/null meanwhile; flush() before the end pushes what was held there.
//
//   {
//     const MutedReport muted(plan.console, plan.report_fd);
//     reporter.case_finish(outcome);
//     muted.flush();
//   }

#pragma once

#include "posix/unique_fd.hpp"
#include "report/console.hpp"

namespace harness::detail {

class [[nodiscard]] MutedReport {
 public:
  //! Nothing is muted without a console or a descriptor.
  MutedReport(Console* console, int fd);
  //! Puts the descriptor back.
  ~MutedReport();
  MutedReport(const MutedReport&) = delete;
  MutedReport& operator=(const MutedReport&) = delete;

  //! Sends what the console holds to nowhere; call before the end.
  void flush() const;

 private:
  Console* console_;
  int fd_;
  UniqueFd saved_;
};

}  // namespace harness::detail
