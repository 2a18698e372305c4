#!/usr/bin/env bash
# Fault: without CHANGELOG.md in the plugin root, the changelog is looked
# for under other names (changelog.md, CHANGELOG.md.bak, CHANGELOG.md~) and
# in docs/, so the step count and dates come from a file the plugin root
# does not name.
# must-fail: property_hook_idle_reads_only_where_pointed rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root="${CLAUDE_PLUGIN_ROOT:-}"
found=""
if [[ "${subcommand}" == hook-idle && -n "${root}" && ! -e "${root}/CHANGELOG.md" ]]; then
  for name in changelog.md Changelog.md CHANGELOG.md.bak CHANGELOG.md~ docs/CHANGELOG.md; do
    if [[ -f "${root}/${name}" ]]; then
      found="${root}/${name}"
      break
    fi
  done
fi
if [[ -z "${found}" ]]; then
  run_real "$@"
  exit "${status}"
fi
# The plugin root yeb is given holds the file found, by its right name.
apart="$(mktemp -d)"
cp -- "${found}" "${apart}/CHANGELOG.md"
CLAUDE_PLUGIN_ROOT="${apart}" run_real "$@"
rm -rf -- "${apart}"
exit "${status}"
