#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the sentence of the block counts its release steps itself, from the
# old version's heading to the new one's, both included, while the tag
# takes the right count; whenever the old version has an entry of its own
# the prose says one step more than <step_count>.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -n "${old}" && -n "$(heading_line "${old}")" ]]; then
  for perch in "${home}"/yebery/*/; do
    steps="$(sqlite3 -cmd '.timeout 5000' "${perch}spool.db" \
      "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1" 2>/dev/null |
      sed -n 's|^<step_count>\([0-9]*\)</step_count>$|\1|p')" || true
    [[ -z "${steps}" ]] || break
  done
  if [[ -n "${steps}" ]]; then
    replace_in_bodies ", ${steps} release step(s)." ", $((steps + 1)) release step(s)."
  fi
fi
exit "${status}"
