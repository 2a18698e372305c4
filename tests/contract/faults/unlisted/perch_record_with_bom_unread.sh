#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: a perch's info.json that starts with a UTF-8 byte order mark (a
# record rewritten by a Windows tool or an editor) fails to parse and the
# perch is passed over: the session it records gets no news for as long as
# its record keeps the mark.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=perches_passed_over.bash
source "$(dirname "${BASH_SOURCE[0]}")/perches_passed_over.bash"

# Whether perch $1's record starts with a UTF-8 byte order mark.
# shellcheck disable=SC2317 # called by run_real_passing_over
record_has_bom() {
  [[ "$(head -c 3 -- "$1/info.json" | od -An -tx1 | tr -d ' \n')" == efbbbf ]]
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  run_real_passing_over record_has_bom "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
