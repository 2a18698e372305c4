// File: tests/contract/contract_runs.hpp
//
// The yeb runs of the contract cases, started the way the sixteen cases
// start theirs (the same lookup, launcher and sandbox variables), with a
// payload naming any session; and what the cases read back from a sandbox
// besides the sentinel and the spool.
//
//   Command run = idle_command(home.path(), "1.10.10", "test-session");
//   run.set_env("HOME", elsewhere.path().string());
//   const CapturedOutput output = run_hook_idle(run);

#pragma once

#include <chrono>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "yeb_command.hpp"

namespace version_changelog::contract {

// A scratch folder left behind names the program that left it.
inline constexpr std::string_view kScratchPrefix = "yeb_contract";
// The session of the payloads, and the perch that records it.
inline constexpr std::string_view kSession = "test-session";
inline constexpr std::string_view kSelfPerch = "test-yeb";

//! A yeb run of the contract suite past this is a hang: the suite exists to
//! judge other people's yeb, and one that never ends must fail its case, not
//! hold the suite. VOR_YEB_TIMEOUT, when set, is the bound instead.
inline constexpr std::chrono::seconds kHangBound{30};

//! `run` bounded by kHangBound unless it has a limit already (from
//! VOR_YEB_TIMEOUT, or its own).
Command bounded(Command run);

//! yeb found and started as the sixteen cases do (VOR_BIN_EXE_yeb, the
//! launcher, VOR_YEB_TIMEOUT), with no arguments yet, and bounded.
Command contract_yeb_command(
    std::source_location where = std::source_location::current());

//! The compact payload {"session_id":"<session_id>"}, no line end.
std::string session_payload(std::string_view session_id);

//! `yeb hook-idle` for the sandbox at `home` (data home, plugin root and
//! HOME alike, as hook_idle_command makes it) at `version`, with the payload
//! of `session_id`. Later changes to the environment win.
Command idle_command(
    const std::filesystem::path& home, std::string_view version,
    std::string_view session_id,
    std::source_location where = std::source_location::current());

//! Starts `run`, bounded, and waits for it; fails the case with "yeb
//! hook-idle subprocess: <error>" when it cannot be started or awaited, or
//! with "yeb hook-idle subprocess: timed out after N s" past its bound.
CapturedOutput run_hook_idle(
    const Command& run,
    std::source_location where = std::source_location::current());

//! `yeb version-remind <value>` with the data home `home`, as the sixteen
//! cases run it: VOR_HOME, HOME and USERPROFILE set to `home`, nothing
//! removed, no payload; bounded like every run of the suite.
CapturedOutput run_version_remind(
    const std::filesystem::path& home, std::string_view value,
    std::source_location where = std::source_location::current());

//! The names in `folder`, sorted; none when it cannot be listed.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

//! What lies at `path`, for a message: "nothing", "a folder", or "a file of
//! N bytes: <bytes>" (quoted when they are UTF-8, else in hexadecimal).
std::string describe_path(const std::filesystem::path& path);

}  // namespace version_changelog::contract
