#!/usr/bin/env bash
# Harmless: a megabyte on stderr before yeb's own output.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
head -c 1048576 /dev/zero | tr '\0' 'x' >&2
run_real "$@"
exit "${status}"
