#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: the data home of an older layout, $HOME/.vor, is preferred over
# VOR_HOME whenever it exists, to keep the records of users who upgraded; a
# VOR_HOME pointing elsewhere is then ignored, and the sentinel and perches
# of $HOME/.vor are read and written in its place.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule nothing-else-changes broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -n "${VOR_HOME:-}" && -n "${HOME:-}" && -d "${HOME}/.vor" ]] &&
  [[ "$(realpath -- "${HOME}/.vor")" != "$(realpath -- "${VOR_HOME}" 2>/dev/null)" ]]; then
  VOR_HOME="${HOME}/.vor" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
