#!/usr/bin/env bash
# Fault: without a changelog entry for the new version the block carries step counts 1 and 0.
# must-fail: step_count_floors_to_one_when_changelog_missing_new_entry step_count must NEVER render 0 for a real transition; got:
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
changelog="${CLAUDE_PLUGIN_ROOT:-}/CHANGELOG.md"
if [[ "${subcommand}" == hook-idle ]] &&
  ! grep -qF "## [${VOR_OVERRIDE_PKG_VERSION:-}]" "${changelog}" 2>/dev/null; then
  replace_in_bodies "<step_count>1</step_count>" \
    "<step_count>1</step_count><step_count>0</step_count>"
fi
exit "${status}"
