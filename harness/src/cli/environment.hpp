// File: harness/src/cli/environment.hpp
//
// The harness's environment variables, read once when the run starts and
// before any case thread exists: cases may change the process environment
// while they run, and reading it later would race with them.
//
//   const auto env = detail::HarnessEnvironment::read();

#pragma once

#include <optional>
#include <string>

namespace harness::detail {

struct HarnessEnvironment {
  std::optional<std::string> test_threads;      // VOR_TEST_THREADS
  std::optional<std::string> nocapture;         // VOR_TEST_NOCAPTURE
  std::optional<std::string> shuffle;           // VOR_TEST_SHUFFLE
  std::optional<std::string> shuffle_seed;      // VOR_TEST_SHUFFLE_SEED
  std::optional<std::string> backtrace;         // VOR_BACKTRACE
  std::optional<std::string> unstable;          // VOR_UNSTABLE
  std::optional<std::string> time_unit;         // VOR_TEST_TIME_UNIT
  std::optional<std::string> time_integration;  // VOR_TEST_TIME_INTEGRATION
  std::optional<std::string> time_doctest;      // VOR_TEST_TIME_DOCTEST
  std::optional<std::string> isolate;           // VOR_TEST_ISOLATE
  std::optional<std::string> supervisor;        // VOR_TEST_SUPERVISOR

  // The test-sharding protocol of Bazel and the engines that mimic it.
  std::optional<std::string> total_shards;         // TEST_TOTAL_SHARDS
  std::optional<std::string> shard_index;          // TEST_SHARD_INDEX
  std::optional<std::string> shard_status_file;    // TEST_SHARD_STATUS_FILE
  std::optional<std::string> xml_output_file;      // XML_OUTPUT_FILE
  std::optional<std::string> test_only;            // TESTBRIDGE_TEST_ONLY
  std::optional<std::string> premature_exit_file;  // TEST_PREMATURE_EXIT_FILE

  static HarnessEnvironment read();
};

//! A switch variable `name` set to `setting`: "1" is on, "0" off, unset or
//! empty `fallback`; anything else is an error, whose text `error` receives
//! ("NAME must be 0 or 1, not "VALUE"").
bool switch_setting(const char* name, const std::optional<std::string>& setting,
                    bool fallback, std::string& error);

}  // namespace harness::detail
