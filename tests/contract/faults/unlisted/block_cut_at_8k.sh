#!/usr/bin/env bash
# Kind: sizes.
# Fault: the block is rendered with snprintf into a buffer of 8 KiB, and the
# truncation snprintf reports is not checked: a block past 8191 bytes (long
# versions: build metadata a CI stamps with hashes and dates, a long
# pre-release) is queued cut, its closing tag and the choices after the cut
# lost, and the record advanced as if the whole block had gone out.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule block-content broken
source "${BASH_SOURCE[0]%/*}/common.sh"
limit=8191
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    body="$("${yeb_home}" spool body "${perch}/spool.db")"
    LC_ALL=C
    if ((${#body} > limit)); then
      "${yeb_home}" spool replace "${perch}/spool.db" "${body}" "${body:0:limit}"
    fi
    unset LC_ALL
  done < <(perches_with_message)
fi
exit "${status}"
