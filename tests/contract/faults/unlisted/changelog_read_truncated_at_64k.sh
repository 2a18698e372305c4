#!/usr/bin/env bash
# Fault: the changelog is read with one read of a 64 KiB buffer, so in a
# long changelog the entries past its first 64 KiB are never seen: they are
# neither counted nor dated.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] &&
  (($(stat -c %s -- "${changelog}") > 65536)); then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  head -c 65536 -- "${changelog}" >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
