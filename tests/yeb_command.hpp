// File: tests/yeb_command.hpp
//
// The run description of `yeb hook-idle` on a sandbox, over the data-home
// fixture's lookup of yeb and its runs' environment, and the text forms the
// cases judge yeb's output by.
//
//   auto run = hook_idle_command(home.path(), "1.10.10");
//   run.payload(R"({"session_id":"test-session"})");

#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

#include "testkit/child_process.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog {

// A yeb run is a run of the kit's child process; the suite names its parts
// as its own.
using testkit::CapturedBytes;
using testkit::CapturedOutput;
using testkit::Command;
using testkit::ExitStatus;
using testkit::start_and_capture;

// Finding yeb (VOR_BIN_EXE_yeb, else beside the suite executable) and the
// run description with the launcher and time limit are the fixture's.
using yeb_home::locate_program;
using yeb_home::locate_yeb;
using yeb_home::yeb_command;

//! `yeb hook-idle` with the sandbox environment of `home` and `version`.
Command hook_idle_command(
    const std::filesystem::path& home, std::string_view version,
    std::source_location where = std::source_location::current());

//! Captured bytes as text, each ill-formed UTF-8 subpart replaced by U+FFFD.
std::string output_text(std::string_view bytes);

//! Nothing is left of `text` once Unicode white space is trimmed.
bool is_blank(std::string_view text);

}  // namespace version_changelog
