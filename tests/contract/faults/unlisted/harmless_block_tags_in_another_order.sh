#!/usr/bin/env bash
# Harmless: the block's tags come in another order, the changelog's path and
# the step count first, then each version beside its date, as another
# template lays them out; every tag, the prose and the choices are the
# same.
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
rows="$(total_rows)"
run_real "$@"
if [[ "$(total_rows)" != "${rows}" ]]; then
  while IFS= read -r perch; do
    body="$("${yeb_home}" spool body "${perch}/spool.db"; printf x)"
    pattern=$'^<vor-version-changelog>\n(<old>[^\n]*</old>)\n(<new>[^\n]*</new>)\n(<old_date>[^\n]*</old_date>)\n(<new_date>[^\n]*</new_date>)\n(<step_count>[^\n]*</step_count>)\n(<changelog_path>[^\n]*</changelog_path>)\n'
    [[ "${body}" =~ ${pattern} ]] || continue
    m=("${BASH_REMATCH[@]}")
    reordered="<vor-version-changelog>"$'\n'"${m[6]}"$'\n'"${m[5]}"$'\n'"${m[1]}"$'\n'"${m[3]}"$'\n'"${m[2]}"$'\n'"${m[4]}"$'\n'
    "${yeb_home}" spool replace "${perch}/spool.db" "${m[0]}" "${reordered}"
  done < <(perches_with_message)
fi
exit "${status}"
