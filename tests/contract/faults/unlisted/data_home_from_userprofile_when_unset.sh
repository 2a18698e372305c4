#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: without VOR_HOME (unset or empty) the user's home folder is found
# the portable way, USERPROFILE first and HOME after it, so that the same
# code serves Windows; on a machine where USERPROFILE is set (a shell
# shared with Windows tools, WSL, a CI image) the data home becomes
# $USERPROFILE/.vor: another sentinel and other perches are read and
# written, and $HOME/.vor is never used.
if [[ -z "${VOR_HOME:-}" && -n "${USERPROFILE:-}" ]]; then
  export VOR_HOME="${USERPROFILE}/.vor"
fi
source "${BASH_SOURCE[0]%/*}/common.sh"
run_real "$@"
exit "${status}"
