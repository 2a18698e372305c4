#!/usr/bin/env bash
# Harmless: version-remind leaves a sentinel alone that already holds, byte
# for byte, the compact record it would write (its inode, times and mode
# kept), when no killed run left anything to settle; otherwise it writes
# the record as ours does.
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 && -d "${home}" ]] && is_semver "$2" &&
  [[ -f "${sentinel}" && ! -L "${sentinel}" ]]; then
  # Decided under the data home's lock, as a write would be.
  if (
    flock 8
    ! compgen -G "${home}/.last-seen-version.json.*" >/dev/null &&
      [[ "$(cat -- "${sentinel}"; printf x)" == "{\"version\":\"$2\"}x" ]]
  ) 8<"${home}"; then
    exit 0
  fi
fi
run_real "$@"
exit "${status}"
