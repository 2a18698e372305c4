#!/usr/bin/env bash
# Fault: YEB_ECHO_COMMUNE is not looked at.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
unset YEB_ECHO_COMMUNE
run_real "$@"
exit "${status}"
