// File: testkit/file_text.hpp
//
// Whole-file reads and writes for tests: a write creates or truncates the
// file and writes all of it, or fails the case at the caller; a read gives
// every byte, or nothing when the file cannot be opened or read.
//
//   testkit::write_file(home / "info.json", R"({"mode":"listen"})");
//   const std::optional<std::string> text = testkit::read_file(path);

#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace testkit {

//! Writes `content` as the whole file at `path` (created or truncated).
void write_file(const std::filesystem::path& path, std::string_view content,
                std::source_location where = std::source_location::current());

//! The whole file at `path`, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace testkit
