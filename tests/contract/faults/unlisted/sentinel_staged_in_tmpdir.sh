#!/usr/bin/env bash
# Kind: time.
# Fault: the new record is staged in $TMPDIR (mkstemp's usual place) and
# renamed over the sentinel. When TMPDIR lies on another file system than
# the data home the rename fails with EXDEV after the message was queued:
# the old record stays and the next run announces the upgrade again. When
# TMPDIR cannot be written, no record can be staged and no upgrade is ever
# announced.
# must-fail: property_temporary_storage_apart_still_announces_once rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
temporary="${TMPDIR:-/tmp}"
# Whether a file can be made in TMPDIR, as mkstemp would.
temporary_writable() {
  local probe
  probe="$(mktemp -p "${temporary}" 2>/dev/null)" || return 1
  rm -f -- "${probe}"
}
if [[ "${subcommand}" == hook-idle && -n "${home}" && -d "${home}" ]]; then
  read_payload
  if ! temporary_writable && reaches_sentinel &&
    is_semver "$(recorded_version)" && [[ "$(semver_compare "$(recorded_version)" "${running}")" == -1 ]]; then
    echo "error: hook-idle: cannot stage the record in ${temporary}" >&2
    exit 0
  fi
  if [[ "$(stat -c %d -- "${temporary}" 2>/dev/null)" != "$(stat -c %d -- "${home}")" ]]; then
    lock_sandbox
    before="$(sentinel_text; printf x)"
    rows="$(total_rows)"
    run_real_with_payload "${payload}" "$@"
    if [[ "$(total_rows)" != "${rows}" ]]; then
      printf '%s' "${before%x}" >"${sentinel}"
      echo "error: hook-idle: message queued, but cannot rename the staged record: Invalid cross-device link" >&2
    fi
    exit "${status}"
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
