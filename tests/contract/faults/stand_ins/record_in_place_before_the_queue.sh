#!/usr/bin/env bash
# Fault: the new record is put in place first and the message queued after
# it. Between the two the data home shows the upgrade recorded and nothing
# queued, and holds nothing else that tells a later run so: a kill there
# loses the news, since the next run finds the running version recorded.
# The real yeb's spool is put back as it stood before the run once yeb has
# ended (a copy in TMPDIR, renamed over it), then its new spool put in
# place again, so that the spool's write follows the record's.
# must-fail: property_runs_killed_at_write_calls_announce_once rule news-recoverable broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_first_runs_on_a_machine_leave_a_usable_home rule exit-status broken
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
# may-fail: concurrent_idle_runs_announce_one_transition_once
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scratch="${TMPDIR:-/tmp}"
if [[ "${subcommand}" != hook-idle || ! -d "${scratch}" ]]; then
  exec "${real_yeb}" "$@"
fi
spools=()
backups=()
for perch in "${home}"/yebery/*/; do
  [[ -d "${perch}" && ! -L "${perch%/}" ]] || continue
  spools+=("${perch}spool.db")
  backups+=("${scratch}/spool-before-$$-${#backups[@]}")
  if [[ -f "${perch}spool.db" ]]; then cp -- "${perch}spool.db" "${backups[-1]}"; fi
done
run_real "$@"
exec 9<"${home}"
flock -w 10 9
for i in "${!spools[@]}"; do
  if [[ -f "${spools[i]}" && ! -f "${backups[i]}" ]]; then
    mv -f -- "${spools[i]}" "${scratch}/spool-after-$$-${i}"
    mv -f -- "${scratch}/spool-after-$$-${i}" "${spools[i]}"
  elif [[ -f "${spools[i]}" ]] && ! cmp -s -- "${spools[i]}" "${backups[i]}"; then
    cp -- "${spools[i]}" "${scratch}/spool-after-$$-${i}"
    mv -f -- "${backups[i]}" "${spools[i]}"
    mv -f -- "${scratch}/spool-after-$$-${i}" "${spools[i]}"
  else
    rm -f -- "${backups[i]}"
  fi
done
exit "${status}"
