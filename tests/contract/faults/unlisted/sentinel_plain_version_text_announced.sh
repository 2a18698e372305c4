#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: to carry records of an imagined older release over, a sentinel that
# holds a bare version ("1.10.9", with or without a line end) is read as if
# it were the record of that version. Such a file is no version record: the
# run must stay silent and record the running version, but this yeb
# announces an upgrade from it, and when the bare version equals the running
# one it leaves the file as it is.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]]; then
  bare="$(tr -d ' \t\r\n' <"${sentinel}")"
  if is_semver "${bare}"; then
    run_real_believing "{\"version\":\"${bare}\"}" "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
