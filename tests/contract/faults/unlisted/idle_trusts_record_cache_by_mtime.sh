#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: hook-idle keeps the version it last read or wrote in a cache file,
# valid while the sentinel's modification time, in whole seconds, is the
# one cached. A version-remind in the same second as the idle run before it
# leaves the time unchanged, so the cached version is believed: the
# roll-back is not seen, and since nothing rewrites the file, never will be.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cache="${home}/.yeb-record-cache"
if [[ "${subcommand}" == hook-idle && -n "${home}" && -d "${home}" ]]; then
  read_payload
  lock_sandbox
  if [[ -f "${cache}" && -f "${sentinel}" ]]; then
    read -r cached_time cached_version <"${cache}" || true
    if [[ "${cached_time:-}" == "$(stat -c %Y -- "${sentinel}")" && -n "${cached_version:-}" &&
      "${cached_version}" != "$(recorded_version)" ]]; then
      run_real_believing "{\"version\":\"${cached_version}\"}" "$@" < <(printf '%s' "${payload}")
      # The file this yeb never touched keeps its time.
      [[ ! -f "${sentinel}" ]] || touch -m -d "@${cached_time}" -- "${sentinel}"
      exit "${status}"
    fi
  fi
  run_real_with_payload "${payload}" "$@"
  if [[ -f "${sentinel}" ]] && is_semver "$(recorded_version)"; then
    printf '%s %s\n' "$(stat -c %Y -- "${sentinel}")" "$(recorded_version)" >"${cache}"
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
