#!/usr/bin/env bash
# Fault: version-remind writes the record without taking the data home's
# lock (a whole file, put in place by a rename). A hook-idle run that holds
# the lock meanwhile, having read the old record, then records the running
# version over the reminder, which reported success: the version the user
# set is lost, and the news from it is never given.
# The real yeb checks the version and writes its record into a scratch
# home; the record is then copied into the data home as it is.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
# also-fails: property_runs_killed_at_write_calls_announce_once rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind ]]; then
  scratch="$(mktemp -d)"
  trap 'rm -rf -- "${scratch}"' EXIT
  VOR_HOME="${scratch}/home" run_real "$@"
  if [[ "${status}" == 0 ]]; then
    (umask 077 && mkdir -p -- "${home}")
    cp -- "${scratch}/home/last-seen-version.json" "${home}/.remind.tmp.$$"
    mv -f -- "${home}/.remind.tmp.$$" "${sentinel}"
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
