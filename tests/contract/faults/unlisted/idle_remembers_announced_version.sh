#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: to be sure an upgrade is announced only once, hook-idle notes each
# version it announced in .yeb-announced in the data home and never
# announces an upgrade to a noted version again. Rolling the record back
# with version-remind, the way to see an announcement again, then brings
# nothing: the next idle run records the running version silently.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
noted="${home}/.yeb-announced"
if [[ "${subcommand}" == hook-idle && -n "${home}" && -d "${home}" ]]; then
  read_payload
  lock_sandbox
  if [[ -f "${noted}" ]] && grep -qxF -- "${running}" "${noted}"; then
    run_real_believing 'not a record' "$@" < <(printf '%s' "${payload}")
    exit "${status}"
  fi
  rows="$(total_rows)"
  run_real_with_payload "${payload}" "$@"
  if [[ "$(total_rows)" != "${rows}" ]]; then
    printf '%s\n' "${running}" >>"${noted}"
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
