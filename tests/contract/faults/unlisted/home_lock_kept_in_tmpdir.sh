#!/usr/bin/env bash
# Kind: time.
# Fault: idle runs are serialized by a lock file in $TMPDIR named after the
# data home, the usual place for lock files, and removed when the run ends;
# runs whose TMPDIR differs (a host with a private /tmp, a terminal with a
# TMPDIR of its own) do not exclude each other: each decides on the record
# as it read it, and both announce the one upgrade.
# must-fail: property_temporary_storage_apart_still_announces_once rule exit-status broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -d "${home}" ]] && [[ ! -e "${sentinel}" || -f "${sentinel}" ]]; then
  name="${home//\//%}"
  ((${#name} <= 200)) || name="${name: -200}"
  lock="${TMPDIR:-/tmp}/yeb-${name}.lock"
  exec 7>>"${lock}"
  flock 7
  trap 'rm -f -- "${lock}"' EXIT
  read_payload
  # The record as this run reads it once it holds its lock.
  seen="$(sentinel_text; printf x)"
  [[ -f "${sentinel}" ]] || seen=""
  lock_sandbox
  now="$(sentinel_text; printf x)"
  [[ -f "${sentinel}" ]] || now=""
  if [[ "${now}" != "${seen}" ]]; then
    # Another run changed it meanwhile; this one still goes by what it read.
    if [[ -n "${seen}" ]]; then printf '%s' "${seen%x}" >"${sentinel}"; else rm -f -- "${sentinel}"; fi
    run_real_with_payload "${payload}" "$@"
    after="$(sentinel_text; printf x)"
    [[ -f "${sentinel}" ]] || after=""
    if [[ "${after}" == "${seen}" ]]; then
      if [[ -n "${now}" ]]; then printf '%s' "${now%x}" >"${sentinel}"; else rm -f -- "${sentinel}"; fi
    fi
    exit "${status}"
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
