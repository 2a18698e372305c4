// File: yeb/perch.hpp
//
// Perches: one folder per agent under `<data home>/yebery/`, named by the
// agent id, holding the agent's record `info.json` and its spool. An agent
// is found by the session id in its record. Every path yeb builds from here
// on starts from a folder name that the listing yielded, never from text in
// a payload or a record, so no input can point yeb outside the perches; and
// only perches the running user alone can change are used (folder_trust).
//
//   auto perch = find_perch(home, "test-session");

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yeb/status.hpp"

namespace yeb {

struct Perch {
  //! The agent id: the perch folder's name.
  std::string id;
  std::filesystem::path folder;
  //! The record's `mode` ("live", "listen", "psyche", ...); empty if absent.
  std::string mode;
};

std::filesystem::path yebery_folder(const std::filesystem::path& data_home);

//! A folder under `yebery/` that may be a perch.
struct PerchFolder {
  std::filesystem::path folder;
  //! Owned by the running user and not writable by others (folder_trust).
  bool trusted = false;
  //! Why it is not trusted.
  std::string problem{};
};

//! The folders under `yebery/`, sorted by name; entries that are symbolic
//! links or no folders are left out. None when `yebery/` does not exist; an
//! error when it is not trusted, since any perch in it may be planted.
StatusOr<std::vector<PerchFolder>> list_perch_folders(
    const std::filesystem::path& data_home);

struct PerchSearch {
  //! The first trusted perch by folder name whose record holds the session.
  std::optional<Perch> perch;
  //! Untrusted perches whose record holds the session, passed over, each
  //! with why.
  std::vector<std::string> passed_over;
};

//! The perch whose info.json holds `session_id`. Records that are missing
//! or unreadable are passed over. An error when `yebery/` is not trusted.
StatusOr<PerchSearch> find_perch(const std::filesystem::path& data_home,
                                 std::string_view session_id);

//! The spool database of `perch`.
std::filesystem::path spool_path(const Perch& perch);

}  // namespace yeb
