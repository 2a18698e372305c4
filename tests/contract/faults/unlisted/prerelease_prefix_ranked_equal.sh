#!/usr/bin/env bash
# Fault: pre-releases are compared identifier by identifier only as far as
# the shorter one goes, so 1.0.0-alpha and 1.0.0-alpha.1 count as equal: the
# upgrade between them is never announced.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
pre_old="$(pre_release_of "${old}")"
pre_new="$(pre_release_of "${running}")"
if [[ "${subcommand}" == hook-idle ]] && is_semver "${old}" && is_semver "${running}" &&
  [[ -n "${pre_old}" && -n "${pre_new}" && "${pre_old}" != "${pre_new}" &&
    "$(compare_cores "${old}" "${running}")" == 0 ]] &&
  [[ "${pre_new}" == "${pre_old}."* || "${pre_old}" == "${pre_new}."* ]]; then
  printf -v equal '{"version":"%s"}' "${running}"
  run_real_believing "${equal}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
