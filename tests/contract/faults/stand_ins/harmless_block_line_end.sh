#!/usr/bin/env bash
# Harmless: the block ends with a line end. Only the run's own row changes:
# the perches whose spool gained a version-change row in this run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
declare -A before=()
while IFS= read -r perch; do
  before["${perch}"]="$("${yeb_home}" spool count "${perch}/spool.db")"
done < <(perches_with_message)
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    [[ "$("${yeb_home}" spool count "${perch}/spool.db")" != "${before["${perch}"]:-0}" ]] ||
      continue
    "${yeb_home}" spool replace "${perch}/spool.db" \
      "</vor-version-changelog>" $'</vor-version-changelog>\n'
  done < <(perches_with_message)
fi
exit "${status}"
