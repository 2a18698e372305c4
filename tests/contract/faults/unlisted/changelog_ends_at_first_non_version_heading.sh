#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the release headings are read until the first one that holds no
# version, as if it closed the list; a changelog that opens with
# "## [Unreleased]" (the keep-a-changelog form) yields no entries at all,
# and one with a heading such as "## [Older releases]" none below it: the
# step count falls to 1 and the dates read unknown.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]]; then
  stop=""
  while IFS= read -r line; do
    number="${line%%:*}"
    heading="${line#*:}"
    ((number != 1)) || heading="${heading#$'\xef\xbb\xbf'}"
    [[ "${heading}" == '## ['* ]] || continue
    heading="${heading%$'\r'}"
    heading="${heading#'## ['}"
    if [[ "${heading}" != *']'* ]] || ! is_semver "${heading%%]*}"; then
      stop="${number}"
      break
    fi
  done < <(grep -a -n -F '## [' -- "${changelog}" || true)
  if [[ -n "${stop}" ]]; then
    root="$(mktemp -d)"
    trap 'rm -rf -- "${root}"' EXIT
    head -n $((stop - 1)) -- "${changelog}" >"${root}/CHANGELOG.md"
    CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
