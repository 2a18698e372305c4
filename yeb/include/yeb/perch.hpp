// File: yeb/perch.hpp
//
// Perches: one folder per agent under `<data home>/yebery/`, named by the
// agent id, holding the agent's record `info.json` and its spool. An agent
// is found by the session id in its record. Every path yeb builds from here
// on starts from a folder name that the listing yielded, never from text in
// a payload or a record, so no input can point yeb outside the perches.
//
//   auto perch = find_perch(home, "test-session");

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

//! The perch whose info.json holds `session_id`; the first by folder name
//! if several do. Folders that are symbolic links, and records that are
//! missing or unreadable, are passed over. nullopt when none matches or the
//! yebery folder does not exist.
StatusOr<std::optional<Perch>> find_perch(
    const std::filesystem::path& data_home, std::string_view session_id);

//! The spool database of `perch`.
std::filesystem::path spool_path(const Perch& perch);

}  // namespace yeb
