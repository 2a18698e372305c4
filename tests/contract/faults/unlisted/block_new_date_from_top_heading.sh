#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the new version's release date is taken from the changelog's first
# dated heading, on the belief that the newest entry is the one on top. With
# an entry above the running version (a changelog ahead of the release, a
# dated pre-release, an entry out of order) the block gives the wrong date
# in <new_date> and in its prose.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -f "${changelog}" ]]; then
  top="$(sed -nE '/^## \[[^]]*\] - [0-9]{4}-[0-9]{2}-[0-9]{2}[ \t]*\r?$/ { s/^## \[[^]]*\] - ([0-9-]{10}).*/\1/p; q }' -- "${changelog}")"
  for perch in "${home}"/yebery/*/; do
    shown="$(sqlite3 -cmd '.timeout 5000' "${perch}spool.db" \
      "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1" 2>/dev/null |
      sed -n 's|^<new_date>\(.*\)</new_date>$|\1|p')" || true
    [[ -z "${shown}" ]] || break
  done
  if [[ -n "${top}" && -n "${shown}" && "${top}" != "${shown}" ]]; then
    replace_in_bodies "<new_date>${shown}</new_date>" "<new_date>${top}</new_date>"
    replace_in_bodies "to ${running} (${shown})" "to ${running} (${top})"
  fi
fi
exit "${status}"
