#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: VOR_HOME is taken whenever it is set, empty too; the empty path
# then names the working folder, so an idle run started with VOR_HOME=
# (a profile that clears it, a host that passes every variable it knows)
# reads yebery/ and last-seen-version.json in whatever folder it runs in,
# where it must fall back to $HOME/.vor.
# must-fail: property_hook_idle_reads_only_where_pointed rule nothing-else-changes broken
if [[ "${1:-}" == hook-idle && -n "${VOR_HOME+set}" && -z "${VOR_HOME}" ]]; then
  export VOR_HOME="${PWD}"
fi
source "${BASH_SOURCE[0]%/*}/common.sh"
run_real "$@"
exit "${status}"
