#!/usr/bin/env bash
# Fault: the running version is recorded even when the message could not be
# queued, so the news is lost.
# must-fail: failed_queue_keeps_the_news_for_a_later_run upgrade 1.10.9 -> 1.10.10, spool.db is not a database: the message could not be queued, so a later run must still announce: the sentinel must keep its record "{\"version\":\"1.10.9\"}" byte for byte; it is a file of 21 bytes: "{\"version\":\"1.10.10\"}"
# must-fail: control_characters_never_reach_stderr_raw spool.db a folder: the sentinel must keep its record "{\"version\":\"1.10.9\"}"; it is a file of 21 bytes: "{\"version\":\"1.10.10\"}"
# must-fail: linked_spool_is_never_written_through nothing was queued, so the sentinel must keep "{\"version\":\"1.10.9\"}"; it is a file of 21 bytes: "{\"version\":\"1.10.10\"}"
# must-fail: unreadable_sentinel_keeps_the_news hook-idle must exit 0 (hook-idle at 1.10.10, the sentinel is a folder); got ExitStatus(ExitStatus(1))
# must-fail: property_idle_sequences_announce_each_upgrade_once rule news-kept broken
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# also-fails: property_temporary_storage_apart_still_announces_once rule
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
errors="$(mktemp)"
trap 'rm -f -- "${errors}"' EXIT
run_real "$@" 2>"${errors}"
cat -- "${errors}" >&2
if [[ "${subcommand}" == hook-idle ]] && grep -q '^error: ' "${errors}"; then
  write_running_record
fi
exit "${status}"
