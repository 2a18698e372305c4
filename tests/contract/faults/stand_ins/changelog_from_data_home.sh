#!/usr/bin/env bash
# Fault: the changelog is read from the data home, not from the plugin root.
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home step count and dates must come from
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home not from the data home's changelog: the block must hold "<step_count>2</step_count>"; got:
# must-fail: property_hook_idle_reads_only_where_pointed rule release-date broken: the block gives
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
CLAUDE_PLUGIN_ROOT="${home}" run_real "$@"
exit "${status}"
