#!/usr/bin/env bash
# Fault: the data home is taken from HOME, not from VOR_HOME.
# must-fail: data_home_comes_from_vor_home_not_home with HOME apart from VOR_HOME, the perch and sentinel under VOR_HOME must be used: one version-change row expected in its perch test-yeb\n  left: 0\n right: 1
# must-fail: property_hook_idle_runs_match_the_model rule exit-status broken
# must-fail: property_hook_idle_reads_only_where_pointed rule one-announcement broken
# also-fails: property_first_runs_on_a_machine_leave_a_usable_home rule sentinel-after broken
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
VOR_HOME="${HOME}" run_real "$@"
exit "${status}"
