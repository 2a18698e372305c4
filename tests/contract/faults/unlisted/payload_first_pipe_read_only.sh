#!/usr/bin/env bash
# Kind: sizes.
# Fault: the payload is taken from a single read() of standard input into a
# 64 KiB buffer, which is what one read of a pipe hands over at most; a
# payload past that (a host that sends the transcript or a long prompt
# along) is cut, is no JSON, and the run announces nothing although the
# payload is well within the 4 MiB yeb reads.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  run_real_with_payload "$(printf '%s' "${payload}" | head -c 65536)" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
