#!/usr/bin/env bash
# Fault: session_id is taken as a string without checking its type, so a
# payload whose session_id is a number, null, true, an object or an array
# throws a type error nothing catches, and yeb aborts.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  flat="$(printf '%s' "${payload}" | tr '\n\r\t' '   ')"
  if [[ "${YEB_ECHO_COMMUNE:-}" != 1 ]] && ! payload_stop_hook_active &&
    [[ "${flat}" =~ \"session_id\"[[:space:]]*:[[:space:]]*[^\"[:space:]] ]]; then
    echo "terminate called after throwing an instance of 'nlohmann::json_abi_v3_11_2::detail::type_error'" >&2
    echo "  what():  [json.exception.type_error.302] type must be string, but is number" >&2
    die_by_signal ABRT
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
