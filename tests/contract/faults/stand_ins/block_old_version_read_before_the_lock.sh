#!/usr/bin/env bash
# Fault: hook-idle reads the record on starting, before it takes the data
# home's lock, and names the version it read there as the old one in the
# block; whether to announce is decided under the lock. A reminder that
# lands between the two moves the record: the block then says the upgrade
# is from a version the record no longer held.
# The record is read again just before the real yeb starts; when it moved
# in between, the real yeb's block is given the version read first as its
# old one, in its tag and its sentence.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
read_first=""
if [[ "${subcommand}" == hook-idle ]]; then read_first="$(recorded_version)"; fi
read_again="$(recorded_version)"
run_real "$@"
if [[ -n "${read_first}" && "${read_first}" != "${read_again}" ]]; then
  while IFS= read -r perch; do
    old="$("${yeb_home}" spool body "${perch}/spool.db" |
      sed -n 's:.*<old>\([^<]*\)</old>.*:\1:p;T;q')"
    [[ -n "${old}" && "${old}" != "${read_first}" ]] || continue
    "${yeb_home}" spool replace "${perch}/spool.db" \
      "<old>${old}</old>" "<old>${read_first}</old>" \
      "updated from ${old} (" "updated from ${read_first} ("
  done < <(perches_with_message)
fi
exit "${status}"
