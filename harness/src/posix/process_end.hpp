// File: harness/src/posix/process_end.hpp
//
// The words for how a child process ended, in one place: every report of a
// runner or worker that is gone, and every case past its time limit, says
// it the same way.
//
//   "the process running it " + describe_wait_status(status)
//   timed_out_text(limit) + ", and the process running it was killed"

#pragma once

#include <chrono>
#include <string>

namespace harness::detail {

//! "exited with status N" or "was killed by signal SIGNAME", for a status
//! as waitpid gives it.
std::string describe_wait_status(int wait_status);

//! "timed out after N s".
std::string timed_out_text(std::chrono::seconds limit);

}  // namespace harness::detail
