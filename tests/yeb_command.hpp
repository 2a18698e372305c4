// File: tests/yeb_command.hpp
//
// Finding the yeb program built from this tree, the run description of
// `yeb hook-idle`, and the text forms the cases judge yeb's output by.
//
//   auto run = hook_idle_command(home.path(), "1.10.10");
//   run.payload(R"({"session_id":"test-session"})");

#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

#include "testkit/child_process.hpp"

namespace version_changelog {

// A yeb run is a run of the kit's child process; the suite names its parts
// as its own.
using testkit::CapturedBytes;
using testkit::CapturedOutput;
using testkit::Command;
using testkit::ExitStatus;
using testkit::start_and_capture;

//! The yeb program: VOR_BIN_EXE_yeb, else `yeb` beside the suite executable
//! (or in the parent of a folder named "deps"). Fails the case when no path
//! is known, or with "yeb binary must be built: <error>" when the path is not
//! an existing file.
std::filesystem::path locate_yeb(
    std::source_location where = std::source_location::current());

//! The lookup behind `locate_yeb` for any built `program`, with `executable`
//! standing for the running suite executable: VOR_BIN_EXE_<program>, else
//! `<program>` in the folder of `executable` (or in the parent of a folder
//! named "deps").
std::filesystem::path locate_program(
    std::string_view program, const std::filesystem::path& executable,
    std::source_location where = std::source_location::current());

//! A run description for yeb with no arguments yet, started through the
//! launcher named in VOR_TARGET_RUNNER when that is set.
Command yeb_command(
    std::source_location where = std::source_location::current());

//! `yeb hook-idle` with the sandbox environment of `home` and `version`.
Command hook_idle_command(
    const std::filesystem::path& home, std::string_view version,
    std::source_location where = std::source_location::current());

//! Captured bytes as text, each ill-formed UTF-8 subpart replaced by U+FFFD.
std::string output_text(std::string_view bytes);

//! Nothing is left of `text` once Unicode white space is trimmed.
bool is_blank(std::string_view text);

}  // namespace version_changelog
