#!/usr/bin/env bash
# Kind: time.
# Fault: while settling a killed run's staged record, the spools are asked
# for its receipt without waiting for their lock ("settling must not hold
# the hook up"), and a spool that answers "database is locked" (its agent
# writing at that moment) counts as holding no receipt. When that is the
# spool the killed run queued its message in, the staged record is
# removed, the old record stays, and the upgrade is announced again.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"
if [[ -d "${home}" ]] && command -v sqlite3 >/dev/null &&
  compgen -G "${home}/.last-seen-version.json.staged-*" >/dev/null; then
  (
    flock 8
    for staged in "${home}"/.last-seen-version.json.staged-*; do
      token="$(staged_token "${staged}")" || continue
      busy=false
      held=false
      while IFS= read -r perch; do
        [[ -f "${perch}/spool.db" && ! -L "${perch}/spool.db" ]] || continue
        if found="$(sqlite3 -readonly -cmd '.timeout 0' "${perch}/spool.db" \
          "SELECT 1 FROM announcement_receipts WHERE token = '${token}'" 2>&1)"; then
          [[ -z "${found}" ]] || held=true
        elif [[ "${found}" == *locked* || "${found}" == *busy* ]]; then
          busy=true
        fi
      done < <(perch_folders)
      if ! ${held} && ${busy}; then
        rm -f -- "${staged}"
      fi
    done
  ) 8<"${home}"
fi
run_real "$@"
exit "${status}"
