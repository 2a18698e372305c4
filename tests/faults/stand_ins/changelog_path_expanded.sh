#!/usr/bin/env bash
# Fault: the changelog path is expanded to the plugin root's real path.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies '$CLAUDE_PLUGIN_ROOT/CHANGELOG.md' \
    "${CLAUDE_PLUGIN_ROOT}/CHANGELOG.md"
fi
exit "${status}"
