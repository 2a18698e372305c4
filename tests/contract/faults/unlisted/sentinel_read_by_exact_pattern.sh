#!/usr/bin/env bash
# Fault: the record is read with a pattern fitted to yeb's own compact form,
# {"version":"X"} and nothing else, so a record with a space, a line end or
# another member in it counts as malformed: it is overwritten as on a first
# install and the upgrade it stood for goes unannounced.
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
text="$(sentinel_text; printf x)"
text="${text%x}"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" && ! "${text}" =~ ^\{\"version\":\"[^\"]*\"\}$ ]]; then
  run_real_believing 'not a record' "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
