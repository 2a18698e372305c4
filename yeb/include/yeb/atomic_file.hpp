// File: yeb/atomic_file.hpp
//
// Replacing a file so that every reader, and the disk after a crash, sees
// either the old content or the new one, never a torn mix: the content goes
// to a temporary file in the same folder (rename is atomic only within one
// file system), is flushed to disk, and is renamed over the target; the
// folder is flushed last so the rename itself survives a crash. The two
// halves are also offered apart, for a writer that must put a step between
// the flushed file and its renaming.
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

//! Creates `path`, which must not exist, with `content`, and flushes the
//! file and its folder, so the file survives a crash once this returns. On
//! failure nothing is left at `path`.
Status write_new_file_durably(const std::filesystem::path& path,
                              std::string_view content);

//! Renames `source` over `target` and flushes their folder, which must be
//! the same. On failure both are left as they were.
Status replace_file_durably(const std::filesystem::path& source,
                            const std::filesystem::path& target);

}  // namespace yeb
