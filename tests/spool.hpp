// File: tests/spool.hpp
//
// The two read-only views of an agent's spool database that the cases judge
// yeb by. Both read every absence or error as "no message": a spool.db that
// does not exist is never opened, so reading never creates one.
//
//   const auto body = latest_version_change_body(home.path(), "test-yeb");

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace version_changelog {

//! `<home>/yebery/<yeb_id>/spool.db`.
std::filesystem::path spool_path(const std::filesystem::path& home,
                                 std::string_view yeb_id);

//! The body of the version-change row with the greatest id, when it is
//! valid UTF-8 text.
std::optional<std::string> latest_version_change_body(
    const std::filesystem::path& home, std::string_view yeb_id);

//! The number of version-change rows; 0 on any failure.
std::int64_t count_version_change_rows(const std::filesystem::path& home,
                                       std::string_view yeb_id);

}  // namespace version_changelog
