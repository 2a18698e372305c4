#!/usr/bin/env bash
# Kind: sizes.
# Fault: the payload is parsed straight from standard input by a JSON reader
# that wants nothing but white space after the value, so it reads on until
# the host closes its end of the pipe; a host that keeps the pipe open once
# the payload is written holds the hook, and the agent's idle turn, for as
# long as it keeps it open.
# must-fail: payload_on_a_pipe_left_open_ends_the_run yeb hook-idle subprocess: timed out after
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  payload="$(cat; printf x)"
  run_real_with_payload "${payload%x}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
