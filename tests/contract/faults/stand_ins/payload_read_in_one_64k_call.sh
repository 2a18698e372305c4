#!/usr/bin/env bash
# Fault: hook-idle reads its payload into a buffer of 64 KiB, the size of a
# pipe's, and never past it, so a longer payload is cut: its session,
# written after a long member, is lost with the rest and the upgrade goes
# unannounced.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
run_real "$@" < <(payload_to_its_end 65536)
exit "${status}"
