#!/usr/bin/env bash
# Harmless: the block ends with a line end. Only the run's own row changes:
# the perches whose spool gained a version-change row in this run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
declare -A before=()
while IFS=$'\t' read -r count perch; do
  before["${perch}"]="${count}"
done < <(perch_message_counts)
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS=$'\t' read -r count perch; do
    [[ "${count}" != "${before["${perch}"]:-0}" ]] || continue
    "${yeb_home}" spool replace "${perch}/spool.db" \
      "</vor-version-changelog>" $'</vor-version-changelog>\n'
  done < <(perch_message_counts)
fi
exit "${status}"
