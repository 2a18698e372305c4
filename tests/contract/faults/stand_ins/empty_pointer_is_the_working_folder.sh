#!/usr/bin/env bash
# Fault: a folder variable that is set but empty is joined as it is, so the
# data home or the plugin root becomes the folder yeb starts in: an empty
# VOR_HOME keeps the sentinel and finds perches there, an empty
# CLAUDE_PLUGIN_ROOT reads the changelog there.
# must-fail: property_hook_idle_reads_only_where_pointed rule release-date broken: the block gives
set -euo pipefail
if [[ -v VOR_HOME && -z "${VOR_HOME}" ]]; then VOR_HOME="${PWD}"; fi
if [[ -v CLAUDE_PLUGIN_ROOT && -z "${CLAUDE_PLUGIN_ROOT}" ]]; then
  CLAUDE_PLUGIN_ROOT="${PWD}"
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
