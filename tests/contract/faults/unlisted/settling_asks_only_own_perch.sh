#!/usr/bin/env bash
# Kind: time.
# Fault: settling a killed run's staged record asks only the spool of this
# run's own perch for its receipt, "the run that staged it announced to
# us"; when the killed run served another session, its message is queued
# there but its record is taken for one whose message never went out and
# removed, and that upgrade is announced a second time.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"
if [[ "${subcommand}" == hook-idle ]] && compgen -G "${home}/.last-seen-version.json.staged-*" >/dev/null; then
  read_payload
  own="$(perch_of_session "$(json_string_member session_id "${payload}")")"
  if [[ -n "${own}" ]] && reaches_sentinel && is_semver "${running}" && command -v sqlite3 >/dev/null; then
    # Under the data home's lock, as yeb settles: a staged record seen then
    # belongs to no live run.
    (
      flock -n 8 || exit 0
      for staged in "${home}"/.last-seen-version.json.staged-*; do
        token="$(staged_token "${staged}")" || continue
        [[ -f "${staged}" && "$(receipt_in_spool "${own}" "${token}")" == no ]] || continue
        rm -f -- "${staged}"
      done
    ) 8<"${home}"
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
