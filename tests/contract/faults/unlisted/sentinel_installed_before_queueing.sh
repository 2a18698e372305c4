#!/usr/bin/env bash
# Kind: time.
# Fault: the new record is put in place first and the message queued after
# it ("the record is the cheap part, do it first"); between the two an
# observer finds the upgrade recorded and no message for it, and a run
# killed there leaves it so: the next run finds the record equal, and the
# news is lost.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"
if [[ "${subcommand}" != hook-idle ]] || ! command -v sqlite3 >/dev/null; then
  run_real "$@"
  exit "${status}"
fi
count_rows_before
run_real "$@"
perch="$(queued_perch)"
if [[ -n "${perch}" ]]; then
  # The moment between the two, under the data home's lock as the run that
  # queues holds it: the record new, the message not yet there. The row is
  # kept as an SQL literal in memory, so a kill in between leaves nothing
  # the fault would not leave, and goes back in on standard input, where
  # no argument limit cuts a long block.
  (
    flock 8
    id="$(spool_sql "${perch}" "SELECT max(id) FROM messages WHERE from_id = 'version-change'")"
    body="$(spool_sql "${perch}" "SELECT quote(body) FROM messages WHERE id = ${id}")"
    spool_sql "${perch}" "DELETE FROM messages WHERE id = ${id}"
    sleep 0.3
    printf "INSERT INTO messages (id, from_id, body) VALUES (%s, 'version-change', %s);\n" "${id}" "${body}" |
      spool_sql "${perch}"
  ) 8<"${home}"
fi
exit "${status}"
