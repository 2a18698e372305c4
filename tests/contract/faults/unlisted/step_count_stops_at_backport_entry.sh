#!/usr/bin/env bash
# Fault: counting walks down from the new version's heading and stops at the
# first entry not above the old version, so a backport release listed among
# the newer ones (## [1.9.12] between 1.10.10 and 1.10.9) cuts the count
# short.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "$(total_rows)" != "${rows}" ]] &&
  is_semver "${old}"; then
  new_line="$(heading_line "${running}")"
  if [[ -n "${new_line}" ]]; then
    steps=0
    while IFS= read -r version; do
      is_semver "${version}" || continue
      [[ "$(semver_compare "${version}" "${old}")" == 1 ]] || break
      steps=$((steps + 1))
    done < <(tail -n "+${new_line}" -- "${changelog}" | tr -d '\r' |
      sed -n 's/^## \[\([^]]*\)\].*/\1/p')
    set_step_count "${steps}"
  fi
fi
exit "${status}"
