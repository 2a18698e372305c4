#!/usr/bin/env bash
# Harmless: hook-idle makes the data home VOR_HOME names when it does not
# exist (with its parents, each of mode 0700, as the user's own), as a yeb
# that takes its lock there first does, and leaves it empty: nothing is
# read from anywhere else.
set -euo pipefail
if [[ "${1:-}" == hook-idle && -n "${VOR_HOME:-}" && ! -e "${VOR_HOME}" ]]; then
  (umask 077 && mkdir -p -- "${VOR_HOME}")
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
