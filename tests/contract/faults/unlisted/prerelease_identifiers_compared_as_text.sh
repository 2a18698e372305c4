#!/usr/bin/env bash
# Fault: the pre-release part is compared as plain text, so 1.11.0-rc.10
# ranks below 1.11.0-rc.9: that upgrade is taken for a downgrade and
# recorded without a word (and the way back is announced).
# must-fail: record_older_by_precedence_is_announced assertion `left == right` failed: record 2.0.0-rc.9 is older than 2.0.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
pre_old="$(pre_release_of "${old}")"
pre_new="$(pre_release_of "${running}")"
if [[ "${subcommand}" == hook-idle ]] && is_semver "${old}" && is_semver "${running}" &&
  [[ -n "${pre_old}" && -n "${pre_new}" && "${pre_old}" != "${pre_new}" &&
    "$(compare_cores "${old}" "${running}")" == 0 ]]; then
  truth="$(semver_compare "${old}" "${running}")"
  if text_before "${pre_new}" "${pre_old}" && [[ "${truth}" == -1 ]]; then
    run_real_believing '{"version":"999999.0.0"}' "$@"
    exit "${status}"
  elif text_before "${pre_old}" "${pre_new}" && [[ "${truth}" == 1 ]]; then
    run_real_believing '{"version":"0.0.0"}' "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
