#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the changelog is read into a buffer that is then handled as a C
# string, so the first NUL byte ends it (a file padded with NULs after a
# crash, or a stray NUL pasted in by a tool): the entries after it are
# neither counted nor dated.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] &&
  (($(tr -d '\000' <"${changelog}" | wc -c) != $(wc -c <"${changelog}"))); then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  perl -0777 -pe 's/\0.*//s' -- "${changelog}" >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
