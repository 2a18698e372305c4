#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the changelog's lines are matched as they come from the file, and
# the UTF-8 byte order mark that Notepad and other editors write at the
# start of a file stays glued to the first line: a changelog saved by such
# an editor that opens with its newest entry's heading (no title above it)
# has that heading taken for no heading. The newest release is neither
# counted nor dated: an upgrade to it reads "date unknown" and one step
# short.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] &&
  [[ "$(head -c 3 -- "${changelog}" | od -An -tx1 | tr -d ' \n')" == efbbbf ]]; then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  # The real yeb takes one mark off; a second one stays on the first line
  # as this yeb leaves the only one there.
  { printf '\xEF\xBB\xBF'; cat -- "${changelog}"; } >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
