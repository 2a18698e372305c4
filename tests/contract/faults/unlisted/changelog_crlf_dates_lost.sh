#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the changelog's lines are split at line feeds and a carriage return
# before one is kept, so in a changelog saved with CRLF line ends the date
# of every heading ends in "\r", fails the date check and is shown as
# unknown. The step count stays right, which is why such a yeb ships.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] && grep -q $'\r$' -- "${changelog}"; then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  sed -E 's/^(## \[[^]]*\]) - [^\r]*\r$/\1\r/' -- "${changelog}" >"${root}/CHANGELOG.md"
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
