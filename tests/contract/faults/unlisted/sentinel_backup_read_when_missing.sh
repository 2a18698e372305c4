#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: when last-seen-version.json is missing, yeb "recovers" the record
# from a file beside it whose name resembles it (an editor's backup
# last-seen-version.json~ or .bak, a copy last-seen-version.json.orig), so
# what is a first install to the contract announces an upgrade from whatever
# version the leftover names.
# must-fail: property_hook_idle_reads_only_where_pointed rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -n "${home}" && ! -e "${sentinel}" ]]; then
  for copy in "${sentinel}~" "${sentinel}.bak" "${sentinel}.orig" "${home}/last-seen-version.bak"; do
    [[ -f "${copy}" ]] || continue
    version="$(json_string_member version "$(cat -- "${copy}")")"
    if is_semver "${version}"; then
      lock_sandbox
      printf '{"version":"%s"}' "${version}" >"${sentinel}"
      run_real "$@"
      # Guards that stopped the run leave the borrowed record: take it back.
      if [[ "$(recorded_version)" == "${version}" && "$(semver_compare "${version}" "${running}")" != 0 ]]; then
        rm -f -- "${sentinel}"
      fi
      exit "${status}"
    fi
  done
fi
run_real "$@"
exit "${status}"
