#!/usr/bin/env bash
# Fault: perches and sentinel are looked for in the plugin root.
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home upgrade 1.10.2 -> 1.10.10 with the plugin root apart from the data home: exactly one version-change row expected in the spool of test-yeb\n  left: 0\n right: 1
# must-fail: property_hook_idle_reads_only_where_pointed rule one-announcement broken
# also-fails: property_first_runs_on_a_machine_leave_a_usable_home rule sentinel-after broken
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
VOR_HOME="${CLAUDE_PLUGIN_ROOT:-${home}}" run_real "$@"
exit "${status}"
