#!/usr/bin/env bash
# Kind: time.
# Fault: so that the agent never finds a half-written spool, the row is
# queued into a copy of the spool made in TMPDIR, which is then moved over
# the spool ("a move is atomic"). It is not, across file systems: with
# TMPDIR on another one (a tmpfs /tmp), the move copies the database into
# place while a reader may open it, and a run killed meanwhile leaves a
# spool cut short and its copy in TMPDIR, outside the data home. On any
# file system, whatever the agent wrote to its spool between the copy and
# the move is lost, and an agent that holds the spool open goes on with
# the replaced file.
# must-fail: property_observers_see_whole_files_during_runs rule agent-rows-kept broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
count_rows_before
run_real "$@"
perch="$(queued_perch)"
# With no usable TMPDIR this yeb queues in place, as the real one does.
if [[ -n "${perch}" ]] && copy="$(mktemp "${TMPDIR:-/tmp}/yeb-spool.XXXXXX" 2>/dev/null)"; then
  (
    flock 8
    cp -p -- "${perch}/spool.db" "${copy}"
    # The row goes into the copy meanwhile.
    sleep 0.3
    mv -f -- "${copy}" "${perch}/spool.db"
  ) 8<"${home}"
fi
exit "${status}"
