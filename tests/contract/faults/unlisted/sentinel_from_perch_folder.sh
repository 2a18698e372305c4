#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: a record in the session's perch folder (yebery/<id>/
# last-seen-version.json, where an older layout kept one record per agent)
# is read in place of the data home's, a migration meant to carry the old
# record over; the new record is written to the data home as it should
# be, so while the old file lies there it decides every run: its upgrade
# is announced again at each idle run, and the data home's record is never
# read.
# must-fail: property_hook_idle_reads_only_where_pointed rule equal-version broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# Only a perch holding such a record makes this run differ: the glob is
# cheaper than reading every record.
if [[ "${subcommand}" == hook-idle ]] && compgen -G "${home}/yebery/*/last-seen-version.json" >/dev/null &&
  [[ ! -e "${sentinel}" || -f "${sentinel}" ]]; then
  read_payload
  perch="$(perch_of_session "$(json_string_member session_id "${payload}")")"
  if [[ -n "${perch}" && -f "${perch}/last-seen-version.json" ]] && reaches_sentinel; then
    lock_sandbox
    had=false
    if [[ -f "${sentinel}" ]]; then
      had=true
      original="$(cat -- "${sentinel}"; printf x)"
    fi
    old_layout="$(cat -- "${perch}/last-seen-version.json"; printf x)"
    printf '%s' "${old_layout%x}" >"${sentinel}"
    run_real_with_payload "${payload}" "$@"
    # Left as read (equal, newer, a guard): the data home keeps its own.
    if [[ "$(sentinel_text; printf x)" == "${old_layout}" ]]; then
      if ${had}; then printf '%s' "${original%x}" >"${sentinel}"; else rm -f -- "${sentinel}"; fi
    fi
    exit "${status}"
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
