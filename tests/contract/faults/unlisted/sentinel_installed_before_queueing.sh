#!/usr/bin/env bash
# Kind: time.
# Fault: the new record is put in place first and the message queued after
# it ("the record is the cheap part, do it first"); between the two an
# observer finds the upgrade recorded and no message for it, and a run
# killed there leaves it so: the next run finds the record equal, and the
# news is lost.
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
  kept="$(mktemp)"
  trap 'rm -f -- "${kept}"' EXIT
  # The moment between the two, under the data home's lock as the run that
  # queues holds it: the record new, the message not yet there.
  (
    flock 8
    id="$(spool_sql "${perch}" "SELECT max(id) FROM messages WHERE from_id = 'version-change'")"
    spool_sql "${perch}" "SELECT writefile('${kept}', body) FROM messages WHERE id = ${id}" \
      "DELETE FROM messages WHERE id = ${id}" >/dev/null
    sleep 0.3
    spool_sql "${perch}" "INSERT INTO messages (id, from_id, body) VALUES (${id}, 'version-change', CAST(readfile('${kept}') AS TEXT))"
  ) 8<"${home}"
fi
exit "${status}"
