#!/usr/bin/env bash
# Fault: the echo-commune guard acts only after the sentinel was written.
# must-fail: yeb_echo_commune_guard_skips_emission assertion `left == right` failed: guard runs BEFORE mismatch check + sentinel write — sentinel must be unchanged\n  left: "{\"version\":\"1.10.9\"}"\n right: "{\"version\":\"1.10.10\"}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && "${YEB_ECHO_COMMUNE:-}" == 1 ]]; then
  printf '{"version":"%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
run_real "$@"
exit "${status}"
