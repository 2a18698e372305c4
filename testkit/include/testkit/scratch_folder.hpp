// File: testkit/scratch_folder.hpp
//
// A scratch folder for one test: new, empty and owner-only under
// TEST_TMPDIR when the program started with it set (a test engine's own
// folder), else under the system's temporary folder (TMPDIR honoured),
// removed with everything in it when released. A folder that cannot be
// made fails the case at the caller.
//
//   const testkit::ScratchFolder home;
//   testkit::write_file(home.path() / "CHANGELOG.md", text);

#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

namespace testkit {

class [[nodiscard]] ScratchFolder {
 public:
  //! The folder's name starts with `prefix` and a dash; a program passes
  //! its own name, so that a leftover names the program that left it.
  explicit ScratchFolder(
      std::string_view prefix = "scratch",
      std::source_location where = std::source_location::current());
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  //! Errors while removing are ignored: a destructor must not throw.
  ~ScratchFolder();
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testkit
