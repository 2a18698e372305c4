#!/usr/bin/env bash
# Kind: sizes.
# Fault: the changelog is read line by line into a 4 KiB buffer and a line
# that does not fit is taken as the end of the file, so a long line (a
# pasted log, a paragraph kept on one line) hides every entry after it: they
# are neither counted nor dated.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] &&
  (($(LC_ALL=C awk '{ if (length($0) > max) max = length($0) } END { print max + 0 }' "${changelog}") > 4095)); then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  LC_ALL=C awk 'length($0) > 4095 { exit } { print }' "${changelog}" >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
