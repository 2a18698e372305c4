#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: version-remind writes its record without the data home's lock ("a
# rename is atomic anyway"); one that lands while an idle run announces is
# overwritten a moment later by the record that run had staged: the user
# was told the version is recorded, and it is gone.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 && -d "${home}" ]] && is_semver "$2" &&
  ((${#2} < 60000)) && ! flock -n "${home}" true; then
  # The data home is locked by another run: written past it, as the
  # real yeb would write it.
  printf '{"version":"%s"}' "$2" >"${home}/.last-seen-version.json.tmp-remind-$$"
  mv -f -- "${home}/.last-seen-version.json.tmp-remind-$$" "${sentinel}"
  exit 0
fi
run_real "$@"
exit "${status}"
