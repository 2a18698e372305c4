#!/usr/bin/env bash
# Harmless: white space alone on stdout.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
printf ' \n\t\r\n'
run_real "$@"
exit "${status}"
