#!/usr/bin/env bash
# Kind: time.
# Fault: the message is queued as a row with an empty body, whose id is then
# used to fill the body in a second statement, each in its own implicit
# transaction. A reader of the spool in between sees a version-change row
# with no text, and a run killed there leaves that row as the announcement,
# with the new record already in place: the news is lost.
# must-fail: property_observers_see_whole_files_during_runs rule block-content broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
declare -A rows_before=()
while IFS= read -r perch; do
  rows_before["${perch}"]="$("${yeb_home}" spool count "${perch}/spool.db" 2>/dev/null || echo 0)"
done < <(perch_folders)
run_real "$@"
if [[ "${subcommand}" == hook-idle ]] && command -v sqlite3 >/dev/null; then
  while IFS= read -r perch; do
    now="$("${yeb_home}" spool count "${perch}/spool.db" 2>/dev/null || echo 0)"
    [[ "${now}" != "${rows_before["${perch}"]:-0}" ]] || continue
    kept="$(mktemp)"
    newest="(SELECT max(id) FROM messages WHERE from_id = 'version-change')"
    (
      flock 8
      sqlite3 -cmd '.timeout 5000' "${perch}/spool.db" \
        "SELECT writefile('${kept}', body) FROM messages WHERE id = ${newest}" \
        "UPDATE messages SET body = '' WHERE id = ${newest}" >/dev/null
      sleep 0.3
      sqlite3 -cmd '.timeout 5000' "${perch}/spool.db" \
        "UPDATE messages SET body = CAST(readfile('${kept}') AS TEXT) WHERE id = ${newest}" >/dev/null
    ) 8<"${home}"
    rm -f -- "${kept}"
  done < <(perch_folders)
fi
exit "${status}"
