#!/usr/bin/env bash
# Kind: sizes.
# Fault: the perch folders are collected into a fixed table of 64 entries
# and the listing stops when it is full, so on a machine with more agents a
# session whose perch sorts after the 64th is never found: its news is not
# announced.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=perches_passed_over.bash
source "$(dirname "${BASH_SOURCE[0]}")/perches_passed_over.bash"

# Whether the perch is past the 64 the table holds ($2: its place).
# shellcheck disable=SC2317 # called by run_real_passing_over
past_the_table() {
  (($2 >= 64))
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  run_real_passing_over past_the_table "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
