#!/usr/bin/env bash
# Fault: the headings found in the changelog are cached in a file beside it,
# in the plugin's install folder, which is not yeb's to write (it may be
# shared or read only).
# must-fail: property_idle_sequences_announce_each_upgrade_once rule nothing-left-behind broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -f "${changelog}" ]]; then
  grep '^## ' -- "${changelog}" >"$(dirname -- "${changelog}")/.changelog-headings" 2>/dev/null || true
fi
exit "${status}"
