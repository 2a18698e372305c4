/*
 * Takes a snapshot of the harness's settings from the process environment as raw text, and
 * interprets one 0-or-1 setting of such a kind on request. read() looks each variable up through
 * variable() and checks no value.
 */
#include "cli/environment.hpp"

#include <cstdlib>

namespace harness::detail {
namespace {
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied because getenv's pointer refers to storage that a later setenv or putenv may change. A
  // variable set to nothing yields an empty string, not nullopt.
  return std::string(value);
}
}  // namespace

HarnessEnvironment HarnessEnvironment::read() {
  HarnessEnvironment env;
  env.test_threads = variable("VOR_TEST_THREADS");
  env.nocapture = variable("VOR_TEST_NOCAPTURE");
  env.shuffle = variable("VOR_TEST_SHUFFLE");
  env.shuffle_seed = variable("VOR_TEST_SHUFFLE_SEED");
  env.backtrace = variable("VOR_BACKTRACE");
  env.unstable = variable("VOR_UNSTABLE");
  env.time_unit = variable("VOR_TEST_TIME_UNIT");
  env.time_integration = variable("VOR_TEST_TIME_INTEGRATION");
  env.time_doctest = variable("VOR_TEST_TIME_DOCTEST");
  env.isolate = variable("VOR_TEST_ISOLATE");
  env.supervisor = variable("VOR_TEST_SUPERVISOR");
  env.total_shards = variable("TEST_TOTAL_SHARDS");
  env.shard_index = variable("TEST_SHARD_INDEX");
  env.shard_status_file = variable("TEST_SHARD_STATUS_FILE");
  env.xml_output_file = variable("XML_OUTPUT_FILE");
  env.test_only = variable("TESTBRIDGE_TEST_ONLY");
  env.premature_exit_file = variable("TEST_PREMATURE_EXIT_FILE");
  return env;
}

bool switch_setting(const char* name, const std::optional<std::string>& setting,
                    bool fallback, std::string& error) {
  if (!setting || setting->empty()) return fallback;
  if (*setting == "0") return false;
  if (*setting == "1") return true;
  error = std::string(name) + " must be 0 or 1, not \"" + *setting + "\"";
  // The same result as for "0", so a caller must look at `error` to tell the two apart.
  return false;
}

}  // namespace harness::detail
