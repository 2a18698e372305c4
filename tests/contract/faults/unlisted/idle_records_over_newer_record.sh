#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: hook-idle records the running version whenever the record differs
# from it, so a record newer than the running version (set by
# version-remind, or by a newer version running beside this one) is rolled
# back, and the next idle run of the newer version announces the same
# upgrade a second time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]]; then
  recorded="$(recorded_version)"
  if is_semver "${recorded}" && is_semver "${running}" &&
    [[ "$(semver_compare "${recorded}" "${running}")" == 1 ]]; then
    run_real_believing 'not a record' "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
