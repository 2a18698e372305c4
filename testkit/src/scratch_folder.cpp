#include "testkit/scratch_folder.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "harness/case.hpp"
#include "live_registry.hpp"

namespace testkit {

namespace fs = std::filesystem;

namespace {

// A test engine (Bazel) names the folder a test may write in through
// TEST_TMPDIR. Read once, before main and so before any case thread: cases
// change the environment while they run.
const std::optional<fs::path> kTestTmpdir = []() -> std::optional<fs::path> {
  const char* value = std::getenv("TEST_TMPDIR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}();

}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix,
                             std::source_location where) {
  std::error_code error;
  fs::path temporary =
      kTestTmpdir ? *kTestTmpdir : fs::temp_directory_path(error);
  // A relative TMPDIR must not make the folder depend on later changes of
  // the working folder.
  if (!error) temporary = fs::absolute(temporary, error);
  if (error) {
    harness::fail_step("cannot find the temporary folder", error.message(),
                       where);
  }
  // mkdtemp picks a name no folder has and creates it owner-only at once.
  // It is recorded as live before an interrupt can see the registry again.
  std::string name = (temporary / fmt::format("{}-XXXXXX", prefix)).string();
  LiveRegistry& live = LiveRegistry::instance();
  auto held = live.lock();
  if (::mkdtemp(name.data()) == nullptr) {
    const int mkdtemp_error = errno;
    harness::fail_step(
        fmt::format("cannot create a scratch folder in {}", temporary.string()),
        std::error_code(mkdtemp_error, std::generic_category()).message(),
        where);
  }
  live.add_folder(name, held);
  path_ = std::move(name);
}

ScratchFolder::~ScratchFolder() {
  LiveRegistry::instance().remove_folder(path_.string());
}

}  // namespace testkit
