#!/usr/bin/env bash
# Fault: the announcement's receipt is stored in a transaction of its own
# after the one that queues the row. A kill between the two leaves the row
# queued and the staged record with no receipt, so the next run throws the
# staged record away as never announced and announces the upgrade again.
# The real yeb's last steps are made again after it ends, under the data
# home's lock: the staged record and the old record put back, then the
# receipt taken out and stored anew, then the record put in place.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
kept=""
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]]; then
  kept="${home}/.last-seen-version.json.kept-$$"
  ln -- "${sentinel}" "${kept}"
fi
run_real "$@"
[[ -n "${kept}" ]] || exit "${status}"
exec 9<"${home}"
flock -w 10 9
receipt="" spool=""
if [[ ! "${sentinel}" -ef "${kept}" && -f "${sentinel}" ]]; then
  # One process after another (no process substitution), so that a kill
  # point names the same process in every run.
  for candidate in "${home}"/yebery/*/spool.db; do
    [[ -f "${candidate}" && -s "${candidate}" ]] || continue
    receipt="$(sqlite3 -cmd ".timeout 5000" "${candidate}" \
      "SELECT token FROM announcement_receipts" 2>/dev/null || true)"
    if [[ "${receipt}" =~ ^[0-9a-f]+$ ]]; then
      spool="${candidate}"
      break
    fi
  done
fi
if [[ -z "${spool}" ]]; then
  rm -f -- "${kept}"
  exit "${status}"
fi
staged="${home}/.last-seen-version.json.staged-${receipt}"
cp -- "${sentinel}" "${staged}"
mv -f -- "${kept}" "${sentinel}"
sqlite3 -cmd ".timeout 5000" "${spool}" "DELETE FROM announcement_receipts"
sqlite3 -cmd ".timeout 5000" "${spool}" "INSERT INTO announcement_receipts (token) VALUES ('${receipt}')"
mv -f -- "${staged}" "${sentinel}"
exit "${status}"
