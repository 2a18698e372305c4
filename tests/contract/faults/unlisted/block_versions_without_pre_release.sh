#!/usr/bin/env bash
# Fault: the block prints versions as MAJOR.MINOR.PATCH from their parsed
# numbers, so an upgrade from 1.11.0-rc.1 to 1.11.0 reads "from 1.11.0 to
# 1.11.0".
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" ]]; then
  for version in "${old}" "${running}"; do
    if [[ "${version}" == *[-+]* ]] && is_semver "${version}"; then
      replace_in_bodies "${version}" "$(core_of "${version}")"
    fi
  done
fi
exit "${status}"
