#!/usr/bin/env bash
# Fault: the record is indexed as a JSON object without checking that it is
# one, so a sentinel holding another JSON value ("1.10.9", [..], 7, null)
# throws a type error nothing catches, and yeb aborts.
# must-fail: property_hook_idle_runs_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  text="$(sentinel_text | tr -d ' \t\r\n')"
  if [[ -f "${sentinel}" && ("${text}" =~ ^\".*\"$ || "${text}" =~ ^\[.*\]$ ||
    "${text}" =~ ^-?[0-9][0-9.eE+-]*$ || "${text}" =~ ^(true|false|null)$) ]] &&
    reaches_sentinel; then
    echo "terminate called after throwing an instance of 'nlohmann::json_abi_v3_11_2::detail::type_error'" >&2
    echo "  what():  [json.exception.type_error.305] cannot use operator[] with a string argument with ${text:0:1}" >&2
    die_by_signal ABRT
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
