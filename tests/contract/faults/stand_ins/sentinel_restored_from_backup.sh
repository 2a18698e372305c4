#!/usr/bin/env bash
# Fault: a missing sentinel is taken from a backup beside it, as an editor
# or an earlier copy leaves one (last-seen-version.json~ or .bak), so a
# first install announces the upgrade from whatever the backup records.
# must-fail: property_hook_idle_reads_only_where_pointed rule first-install broken
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && ! -e "${sentinel}" ]]; then
  for backup in "${sentinel}~" "${sentinel}.bak"; do
    if [[ -f "${backup}" ]]; then
      cp -- "${backup}" "${sentinel}"
      break
    fi
  done
fi
run_real "$@"
exit "${status}"
