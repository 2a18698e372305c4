#!/usr/bin/env bash
# Fault: hook-idle first makes sure of a folder of its own under HOME and,
# when HOME names no folder (a user removed, a container without one, a
# plain file), ends at once with exit 0, though VOR_HOME names the data
# home and nothing under HOME is needed: the news is never told.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule first-install broken: the sentinel must record
set -euo pipefail
if [[ "${1:-}" == hook-idle && -n "${HOME:-}" && ! -d "${HOME}" ]]; then
  cat >/dev/null
  exit 0
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
