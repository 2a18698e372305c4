#!/usr/bin/env bash
# Fault: versions are compared by MAJOR.MINOR.PATCH alone, so a pre-release
# equals its release.
# must-fail: record_older_by_precedence_is_announced record 1.11.0-rc.1 is older than 1.11.0: a pre-release is below its release: exactly one version-change row expected in the spool of test-yeb\n  left: 0\n right: 1
# must-fail: property_idle_sequences_announce_each_upgrade_once rule announced-once broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "${old%%+*}" != "${running%%+*}" &&
  "$(core_of "${old}")" == "$(core_of "${running}")" ]]; then
  exit 0
fi
run_real "$@"
exit "${status}"
