// File: tests/contract/hostile_home_cases.hpp
//
// Contract cases for a data home laid out by someone other than yeb's user
// or left in a state no yeb writes: a spool.db that is a link, a sentinel
// that cannot be read, a payload pipe the host keeps open, control
// characters in a perch's name. They join the table in contract_cases.cpp.

#pragma once

namespace version_changelog::contract {

void control_characters_never_reach_stderr_raw();
void linked_spool_is_never_written_through();
void payload_on_a_pipe_left_open_ends_the_run();
void unreadable_sentinel_keeps_the_news();

}  // namespace version_changelog::contract
