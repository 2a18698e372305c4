#!/usr/bin/env bash
# Fault: the sentinel is checked to be JSON, but its version is then taken
# from the text by a pattern (the last "version": "..." in it): a version
# written with escapes stays escaped and is no version, and the "version"
# of a nested object is taken for the record's.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]] &&
  strict="$(jq -er 'if type == "object" then .version // "" else "" end' \
    -- "${sentinel}" 2>/dev/null)"; then
  found="$(recorded_version | tail -n 1)"
  if [[ -n "${found}" && "${found}" != "${strict}" ]]; then
    printf '{"version":"%s"}' "${found//\\/\\\\}" >"${sentinel}"
  fi
fi
run_real "$@"
exit "${status}"
