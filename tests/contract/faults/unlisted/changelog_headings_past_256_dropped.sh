#!/usr/bin/env bash
# Kind: sizes.
# Fault: the headings are kept in a fixed table of 256 entries and those
# after it are dropped, so in a long-lived plugin's changelog an upgrade
# from an old version counts only the steps among the first 256 headings
# and the old entry's date is unknown.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] &&
  (($(grep -c '^## \[' -- "${changelog}") > 256)); then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  awk '/^## \[/ { if (++seen > 256) next } { print }' "${changelog}" >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
