#!/usr/bin/env bash
# Fault: the plugin root is read into a std::string straight from getenv,
# so a hook-idle run without CLAUDE_PLUGIN_ROOT dies of SIGSEGV.
# must-fail: property_hook_idle_runs_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -z "${CLAUDE_PLUGIN_ROOT+set}" ]]; then
  die_by_signal SEGV
fi
run_real "$@"
exit "${status}"
