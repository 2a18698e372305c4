#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the changelog is decoded as UTF-8 before the block is built, and a
# byte that is no UTF-8 (an old entry written in Latin-1, "Jos\xe9" in a
# contributor's name, a pasted Windows-1252 quote) makes the decoding throw:
# the run reports "CHANGELOG.md is not valid UTF-8" and ends before queueing,
# the old record kept. Every later run ends the same way, so the upgrade is
# never announced.
# must-fail: property_files_left_with_stray_bytes_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle || ! -f "${changelog}" ]] ||
  iconv -f UTF-8 -t UTF-8 -- "${changelog}" >/dev/null 2>&1; then
  run_real "$@"
  exit "${status}"
fi
read_payload
recorded="$(recorded_version)"
if reaches_sentinel && is_semver "${running}" && is_semver "${recorded}" &&
  [[ "$(semver_compare "${recorded}" "${running}")" == -1 ]]; then
  printf 'yeb: %s is not valid UTF-8\n' "${changelog}" >&2
  exit 0
fi
run_real_with_payload "${payload}" "$@"
exit "${status}"
