#!/usr/bin/env bash
# Kind: time.
# Fault: the receipt of the staged record goes into the spool in a
# transaction of its own, after the message's commit ("receipts are
# bookkeeping"); a run killed between the two leaves the message queued
# with no receipt for its staged record, so the next run takes that record
# for one whose message never went out, removes it, and announces the
# upgrade a second time.
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"
if [[ "${subcommand}" != hook-idle ]] || ! command -v sqlite3 >/dev/null; then
  run_real "$@"
  exit "${status}"
fi
before="$(sentinel_text; printf x)"
count_rows_before
run_real "$@"
perch="$(queued_perch)"
if [[ -n "${perch}" && -f "${sentinel}" ]]; then
  # The moment between the two commits, under the data home's lock as the
  # run holds it: the message queued, its record still staged, no receipt.
  (
    flock 8
    token="$(spool_sql "${perch}" "SELECT token FROM announcement_receipts LIMIT 1")"
    [[ "${token}" =~ ^[0-9a-f]+$ ]] || exit 0
    staged="${home}/.last-seen-version.json.staged-${token}"
    mv -- "${sentinel}" "${staged}"
    printf '%s' "${before%x}" >"${home}/.last-seen-version.json.tmp-receipt"
    mv -- "${home}/.last-seen-version.json.tmp-receipt" "${sentinel}"
    spool_sql "${perch}" "DELETE FROM announcement_receipts WHERE token = '${token}'"
    sleep 0.3
    spool_sql "${perch}" "INSERT INTO announcement_receipts (token) VALUES ('${token}')"
    mv -- "${staged}" "${sentinel}"
  ) 8<"${home}"
fi
exit "${status}"
