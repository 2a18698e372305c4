#!/usr/bin/env bash
# Fault: a CLAUDE_PLUGIN_ROOT that names no folder (one removed, or a plain
# file) is passed over for the data home, as if the plugin were installed
# there, so the changelog beside the record gives the step count and dates.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule step-count broken: the step count must be 1
set -euo pipefail
if [[ -n "${CLAUDE_PLUGIN_ROOT:-}" && ! -d "${CLAUDE_PLUGIN_ROOT}" &&
  -n "${VOR_HOME:-}" ]]; then
  CLAUDE_PLUGIN_ROOT="${VOR_HOME}"
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
