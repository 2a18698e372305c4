#!/usr/bin/env bash
# Fault: only the first 64 KiB of the changelog are read, so in a long
# changelog the entries past them, the old version's among them, are not
# counted and their dates are not found.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
limit=65536
if [[ "${subcommand}" != hook-idle || ! -f "${changelog}" ]] ||
  (($(stat -c %s -- "${changelog}") <= limit)); then
  run_real "$@"
  exit "${status}"
fi
root="$(mktemp -d)"
head -c "${limit}" -- "${changelog}" >"${root}/CHANGELOG.md"
CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
rm -rf -- "${root}"
exit "${status}"
