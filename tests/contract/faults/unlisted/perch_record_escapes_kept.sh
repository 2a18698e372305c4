#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: a perch record's session_id is taken as the text between its
# quotes, escapes and all, and compared with the payload's decoded session;
# a record whose writer escaped a character it need not have (PHP's
# json_encode writes "\/", Python's json.dump "\u00e9", others "\u002d")
# never matches, and the perch is passed over: its session gets no news.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=perches_passed_over.bash
source "${BASH_SOURCE[0]%/*}/perches_passed_over.bash"

# Whether perch $1's record writes its session with an escape in it.
# shellcheck disable=SC2317 # called by run_real_passing_over
session_escaped() {
  local record
  record="$(<"$1/info.json")"
  [[ "${record}" =~ \"session_id\"[[:space:]]*:[[:space:]]*\"[^\"]*\\ ]]
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  run_real_passing_over session_escaped "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
