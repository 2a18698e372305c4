#!/usr/bin/env bash
# Fault: "nothing changed" is decided by comparing the file's bytes with the
# record yeb would write; any other record that is not older is rewritten,
# so an equal record with a line end, spaces, another member or other build
# metadata does not stay byte for byte.
# must-fail: record_equal_by_precedence_is_left_byte_for_byte record 1.10.10+build.5 equals 1.10.10: build metadata of the record is
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
printf -v own '{"version":"%s"}' "${running}"
text="$(sentinel_text; printf x)"
text="${text%x}"
old="$(recorded_version)"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" && "${text}" != "${own}" ]] &&
  is_semver "${old}" && is_semver "${running}" && [[ "$(semver_compare "${old}" "${running}")" == 0 ]]; then
  run_real_believing 'not a record' "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
