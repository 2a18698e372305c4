// File: yeb/file_read.hpp
//
// Reading a small file whole, for the records yeb keeps beside its perches
// (sentinel, info.json, CHANGELOG.md). The read is bounded so that a file
// that grew by accident cannot make a hook slow or exhaust memory, and it
// refuses anything that is not a regular file (a folder, a FIFO) instead of
// blocking on it or reporting a platform error as content.
//
//   auto text = read_small_file(path, kMaxRecordBytes);
//   if (!text.ok()) ...; else if (!*text) /* no such file */;

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "yeb/status.hpp"

namespace yeb {

//! The whole content of `path`; nullopt when nothing exists there; an error
//! when it is not a regular file, cannot be read, or is larger than `limit`.
StatusOr<std::optional<std::string>> read_small_file(
    const std::filesystem::path& path, std::size_t limit);

}  // namespace yeb
