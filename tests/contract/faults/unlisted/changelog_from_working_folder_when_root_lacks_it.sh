#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: when the plugin root holds no CHANGELOG.md (or CLAUDE_PLUGIN_ROOT is
# unset or empty) the changelog is looked for in the working folder, as a
# command-line tool run from a checkout would; a hook's working folder is
# the user's project, whose own CHANGELOG.md then gives the step count and
# the dates of a plugin it knows nothing about.
# must-fail: property_hook_idle_reads_only_where_pointed rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f CHANGELOG.md ]] &&
  [[ -z "${CLAUDE_PLUGIN_ROOT:-}" || ! -f "${CLAUDE_PLUGIN_ROOT}/CHANGELOG.md" ]]; then
  CLAUDE_PLUGIN_ROOT="${PWD}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
