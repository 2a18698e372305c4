#!/usr/bin/env bash
# Kind: time.
# Fault: a record is written to last-seen-version.json.tmp beside the
# sentinel, opened with O_EXCL so that two writers never share it, and then
# renamed over the sentinel. A run killed between the open and the rename
# leaves that file behind, and nothing removes it (the settling of
# leftovers knows yeb's staged records only): from then on every open
# fails with "File exists". hook-idle reports it and records nothing, so
# no upgrade is announced again; version-remind fails with status 1.
# must-fail: property_runs_killed_at_write_calls_announce_once rule exit-status broken
source "${BASH_SOURCE[0]%/*}/common.sh"
temporary="${sentinel}.tmp"
if [[ -e "${temporary}" ]]; then
  if [[ "${subcommand}" == version-remind && $# == 2 ]] && is_semver "$2"; then
    printf 'yeb: cannot create %s: File exists\n' "${temporary}" >&2
    exit 1
  fi
  if [[ "${subcommand}" == hook-idle ]]; then
    read_payload
    recorded="$(recorded_version)"
    if reaches_sentinel && ! { is_semver "${recorded}" && is_semver "${running}" &&
      [[ "$(semver_compare "${recorded}" "${running}")" != -1 ]]; }; then
      printf 'yeb: cannot create %s: File exists\n' "${temporary}" >&2
      exit 0
    fi
    run_real_with_payload "${payload}" "$@"
    exit "${status}"
  fi
fi
before="$(sentinel_text; printf x)"
run_real "$@"
if [[ -f "${sentinel}" && "$(sentinel_text; printf x)" != "${before}" ]]; then
  # The record as this yeb writes it, under the data home's lock.
  (
    flock 8
    record="$(cat -- "${sentinel}"; printf x)"
    (set -C && printf '%s' "${record%x}" >"${temporary}")
    sleep 0.2
    mv -f -- "${temporary}" "${sentinel}"
  ) 8<"${home}"
fi
exit "${status}"
