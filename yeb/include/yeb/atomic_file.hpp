// File: yeb/atomic_file.hpp
//
// Replacing a file so that every reader, and the disk after a crash, sees
// either the old content or the new one, never a torn mix: the content goes
// to a temporary file in the same folder (rename is atomic only within one
// file system), is flushed to disk, and is renamed over the target; the
// folder is flushed last so the rename itself survives a crash.
//
//   Status written = write_file_atomically(home / "last-seen-version.json",
//                                          R"({"version":"1.10.10"})");

#pragma once

#include <filesystem>
#include <string_view>

#include "yeb/status.hpp"

namespace yeb {

//! Makes `content` the whole content of `target` atomically and durably.
//! On failure the target is unchanged and no temporary file is left.
Status write_file_atomically(const std::filesystem::path& target,
                             std::string_view content);

}  // namespace yeb
