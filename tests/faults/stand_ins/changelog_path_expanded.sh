#!/usr/bin/env bash
# Fault: the changelog path is expanded to the plugin root's real path.
# must-fail: block_reason_matches_reference_invariants reason missing required substring: "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  # shellcheck disable=SC2016 # the variable's name, not its value
  replace_in_bodies '$CLAUDE_PLUGIN_ROOT/CHANGELOG.md' \
    "${CLAUDE_PLUGIN_ROOT}/CHANGELOG.md"
fi
exit "${status}"
