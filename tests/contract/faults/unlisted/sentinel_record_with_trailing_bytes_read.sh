#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the sentinel is parsed as a stream that yields its first JSON
# value, and whatever follows the value is never looked at. A file that
# starts with a record and goes on (a shorter record written over a longer
# one without truncating it, {"version":"1.9.0"}-rc.1"}, or two records
# appended) is no version record and must count as a first install, but
# this yeb announces an upgrade from the record it starts with; and when
# that record equals the running version, the broken file is left as it is.
# must-fail: property_files_left_with_stray_bytes_match_the_model rule first-install broken
source "${BASH_SOURCE[0]%/*}/common.sh"
record_then_more='^[[:space:]]*\{[[:space:]]*"version"[[:space:]]*:[[:space:]]*"([^"\\]*)"[[:space:]]*\}(.*[^[:space:]].*)$'
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]]; then
  text="$(cat -- "${sentinel}"; printf x)"
  text="${text%x}"
  if [[ "${text}" =~ ${record_then_more} ]]; then
    version="${BASH_REMATCH[1]}"
    if is_semver "${version}"; then
      run_real_believing "{\"version\":\"${version}\"}" "$@"
      exit "${status}"
    fi
  fi
fi
run_real "$@"
exit "${status}"
