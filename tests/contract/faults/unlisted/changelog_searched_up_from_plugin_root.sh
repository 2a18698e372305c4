#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: when the plugin root holds no CHANGELOG.md, the folders above it
# are searched for one, as tools look for a repository's root ("a plugin
# installed as plugins/<name>/<version>/ keeps its changelog higher up"):
# the first CHANGELOG.md in a parent folder (the host's own, the cache's,
# another plugin's) counts and dates the upgrade of a plugin it knows
# nothing about.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
root="${CLAUDE_PLUGIN_ROOT:-}"
if [[ "${subcommand}" == hook-idle && -n "${root}" && ! -f "${root}/CHANGELOG.md" ]]; then
  folder="${root%/}"
  while [[ "${folder}" == */* ]]; do
    folder="${folder%/*}"
    if [[ -f "${folder:-/}/CHANGELOG.md" ]]; then
      CLAUDE_PLUGIN_ROOT="${folder:-/}" run_real "$@"
      exit "${status}"
    fi
  done
fi
run_real "$@"
exit "${status}"
