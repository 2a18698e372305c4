#!/usr/bin/env bash
# Fault: the echo-commune guard acts only after the sentinel was written.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && "${YEB_ECHO_COMMUNE:-}" == 1 ]]; then
  printf '{"version":"%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
run_real "$@"
exit "${status}"
