#!/usr/bin/env bash
# Fault: the guard asks whether the payload has "stop_hook_active" at all,
# not whether it is true, so a host that always sends
# "stop_hook_active":false never gets an upgrade announced.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  if [[ "${payload}" == *'"stop_hook_active"'* ]]; then
    exit 0
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
