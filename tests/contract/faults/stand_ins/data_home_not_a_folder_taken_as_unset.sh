#!/usr/bin/env bash
# Fault: hook-idle takes a VOR_HOME that names no folder (one not made yet,
# or a plain file) for an unset one, so it falls back to the data home under
# HOME and announces to the perches and against the record kept there.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule nothing-else-changes broken: the run may change only the sentinel and the spool of the session's perch
set -euo pipefail
if [[ "${1:-}" == hook-idle && -n "${VOR_HOME:-}" && ! -d "${VOR_HOME}" ]]; then
  unset VOR_HOME
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
