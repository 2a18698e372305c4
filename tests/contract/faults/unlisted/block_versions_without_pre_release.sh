#!/usr/bin/env bash
# Fault: the block prints versions as MAJOR.MINOR.PATCH from their parsed
# numbers, so an upgrade from 1.11.0-rc.1 to 1.11.0 reads "from 1.11.0 to
# 1.11.0".
# must-fail: property_idle_sequences_announce_each_upgrade_once rule block-content broken
# must-fail: record_older_by_precedence_is_announced record 1.11.0-rc.1 is older than 1.11.0: a pre-release is below its re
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
