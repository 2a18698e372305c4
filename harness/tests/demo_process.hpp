// File: harness/tests/demo_process.hpp
//
// Runs the demo executable as a child process, the way a developer starts
// it from a console, and captures what it writes through the kit's child
// process; a start that fails fails the test. The child gets this
// process's environment without any VOR_ variable, plus the ones a test
// names, so a developer's own settings cannot change the result. Neither
// do the variables of a test engine that runs these tests sharded.
//
//   const DemoRun run = run_demo({"--list"});
//   EXPECT_EQ(run.status, 0);

#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/child_process.hpp"

struct DemoRun {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct DemoSettings {
  std::map<std::string, std::string> env;
  //! Sends standard output to this file instead of a pipe.
  std::optional<std::string> stdout_path;
};

DemoRun run_demo(const std::vector<std::string>& args,
                 const DemoSettings& settings = {});

//! The same for another harness executable.
DemoRun run_harness_program(const std::string& program,
                            const std::vector<std::string>& args,
                            const DemoSettings& settings = {});

//! The demo's records_pid_then_sleeps case, after the arguments `before`
//! (options, cases to run first), started with `env` on top of the cleaned
//! environment, once it has written to `pid_file` the id of the process running
//! it and of that process's parent (up to 10 s; both 0 when it never did).
struct RecordingRun {
  testkit::StartedChild child;
  long runner = 0;
  long parent = 0;
};
RecordingRun start_recording_case(
    const std::filesystem::path& pid_file,
    const std::map<std::string, std::string>& env = {},
    const std::vector<std::string>& before = {});

//! The report with the parts that change from run to run replaced: the run
//! time, case durations and thread ids.
std::string scrub(std::string report);

//! The names of the cases in "test NAME ... OUTCOME" lines, in report order.
std::vector<std::string> reported_cases(const std::string& report);

//! How many times `part` stands in `text`, not overlapping.
std::size_t occurrences(const std::string& text, const std::string& part);
