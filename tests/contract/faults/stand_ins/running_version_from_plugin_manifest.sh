#!/usr/bin/env bash
# Fault: the running version is read from the plugin's manifest
# (.claude-plugin/plugin.json, else package.json, in the plugin root) when
# there is one, before VOR_OVERRIDE_PKG_VERSION.
# must-fail: property_hook_idle_reads_only_where_pointed rule equal-version broken: no version-change row may be queued
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root="${CLAUDE_PLUGIN_ROOT:-}"
if [[ -n "${root}" ]]; then
  for manifest in "${root}/.claude-plugin/plugin.json" "${root}/package.json"; do
    [[ -f "${manifest}" ]] || continue
    version="$(sed -n 's/.*"version" *: *"\([^"]*\)".*/\1/p' -- "${manifest}" | head -n 1)"
    if [[ -n "${version}" ]]; then
      export VOR_OVERRIDE_PKG_VERSION="${version}"
      break
    fi
  done
fi
run_real "$@"
exit "${status}"
