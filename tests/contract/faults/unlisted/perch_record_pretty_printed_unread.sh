#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the session is taken from a perch's info.json with a pattern fitted
# to the compact form the host writes ("session_id":"X" with nothing between
# the pieces), so a record that another tool or an older host wrote with
# spaces or over several lines names no session and its perch is passed
# over: the news goes nowhere.
# must-fail: property_hook_idle_runs_match_the_model rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=perches_passed_over.bash
source "$(dirname "${BASH_SOURCE[0]}")/perches_passed_over.bash"

# Whether perch $1's record lacks the compact "session_id":" this yeb looks
# for.
# shellcheck disable=SC2317 # called by run_real_passing_over
record_not_compact() {
  ! grep -q '"session_id":"' -- "$1/info.json"
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  run_real_passing_over record_not_compact "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
