#!/usr/bin/env bash
# Harmless: once an announcement's record is in place, the receipts in the
# spool it went to are removed: each receipt only ever answers whether a
# staged record's message was queued, and while the data home's lock is
# held with no staged record left, none is waiting for that answer. The
# spool's receipts table stays, empty.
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
if [[ -n "${perch}" && -f "${perch}/spool.db" && ! -L "${perch}/spool.db" ]]; then
  (
    flock 8
    if ! compgen -G "${home}/.last-seen-version.json.staged-*" >/dev/null; then
      spool_sql "${perch}" "DELETE FROM announcement_receipts" 2>/dev/null || true
    fi
  ) 8<"${home}"
fi
exit "${status}"
