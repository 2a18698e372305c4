#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: hook-idle locks the session's perch folder, not the data home
# ("each run writes only its own spool"), and reads the record under that
# lock. Idle runs of two sessions that overlap both find the old record,
# and both announce the upgrade: the user is told twice.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
read_payload
perch=""
if reaches_sentinel; then
  perch="$(perch_of_session "$(json_string_member session_id "${payload}")")"
fi
if [[ -z "${perch}" ]] || ! is_semver "${running}"; then
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
exec 7<"${perch}"
flock 7
seen="$(recorded_version)"
# Between the read and the queueing, where a run of another session gets in.
sleep 0.3
rows="$(total_rows)"
run_real_with_payload "${payload}" "$@"
now="$(recorded_version)"
if [[ "$(total_rows)" == "${rows}" ]] && is_semver "${seen}" && is_semver "${now}" &&
  [[ "$(semver_compare "${seen}" "${running}")" == -1 && "$(semver_compare "${now}" "${running}")" == 0 ]]; then
  # Another session's run recorded the upgrade meanwhile; this one goes on
  # from the record it read.
  lock_sandbox
  printf '{"version":"%s"}' "${seen}" >"${sentinel}"
  run_real_with_payload "${payload}" "$@"
fi
exit "${status}"
