#!/usr/bin/env bash
# Fault: YEB_ECHO_COMMUNE is not looked at.
# must-fail: yeb_echo_commune_guard_skips_emission assertion `left == right` failed: guard must skip spool enqueue\n  left: 1\n right: 0
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
unset YEB_ECHO_COMMUNE
run_real "$@"
exit "${status}"
