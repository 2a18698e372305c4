#!/usr/bin/env bash
# Fault: a heading must end right after its version or date, so in a
# changelog with CRLF line ends (edited on Windows) no line is a heading:
# every upgrade counts one step and shows no dates.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]] && grep -q $'\r$' -- "${changelog}"; then
  root="$(mktemp -d)"
  trap 'rm -rf -- "${root}"' EXIT
  grep -v $'^##.*\r$' -- "${changelog}" >"${root}/CHANGELOG.md" || true
  CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
