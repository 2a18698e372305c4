#!/usr/bin/env bash
# Fault: a record staged by a killed run is settled by asking only the
# spool of this run's own perch for the announcement's receipt. When the
# next run comes from another session, the receipt sits in the killed
# run's perch, so the staged record is thrown away, the old record stays
# and the upgrade is announced again, to the other session's perch.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
staged=()
for leftover in "${home}"/.last-seen-version.json.staged-*; do
  if [[ -e "${leftover}" ]]; then staged+=("${leftover}"); fi
done
if [[ "${subcommand}" != hook-idle ]] || ((${#staged[@]} == 0)); then
  exec "${real_yeb}" "$@"
fi
payload="$(cat)"
session="$(jq -r '.session_id // empty' <<<"${payload}" 2>/dev/null || true)"
own=""
for perch in "${home}"/yebery/*/; do
  if [[ -n "${session}" && -f "${perch}info.json" ]] &&
    [[ "$(jq -r '.session_id // empty' "${perch}info.json" 2>/dev/null)" == "${session}" ]]; then
    own="${perch}spool.db"
    break
  fi
done
settle() {
  local leftover token found
  for leftover in "${staged[@]}"; do
    token="${leftover##*.staged-}"
    [[ "${token}" =~ ^[0-9a-f]+$ ]] || continue
    found=""
    if [[ -n "${own}" && -s "${own}" ]]; then
      found="$(sqlite3 -readonly "${own}" \
        "SELECT 1 FROM announcement_receipts WHERE token = '${token}'" 2>/dev/null || true)"
    fi
    [[ -n "${found}" ]] || rm -f -- "${leftover}"
  done
}
# Under the data home's lock, as yeb settles a killed run's leftovers.
exec 9<"${home}"
flock -w 10 9
settle
exec 9<&-
run_real "$@" <<<"${payload}"
exit "${status}"
