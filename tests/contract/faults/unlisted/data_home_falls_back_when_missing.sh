#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: the data home is the first of VOR_HOME and $HOME/.vor that exists,
# a fallback meant for a VOR_HOME set in a profile before its folder was
# made; an idle run whose VOR_HOME names a folder that does not exist
# reads, announces into and writes the data home under $HOME, where it must
# find no perch and stay silent.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule nothing-else-changes broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && ! -e "${home}" && -n "${HOME:-}" && -d "${HOME}/.vor" ]]; then
  VOR_HOME="${HOME}/.vor" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
