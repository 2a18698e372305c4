#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: what killed runs left is cleared as hook-idle starts, before it
# takes the data home's lock ("leftovers belong to no one"); the staged
# record or temporary file of a run still going is settled under its feet:
# a version-remind writing its record fails to rename it and records
# nothing, and an idle run between staging and renaming loses its staged
# record, keeps the old one, and its upgrade is announced again.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=announcement.bash
source "${BASH_SOURCE[0]%/*}/announcement.bash"

# Settles the staged record $1 as yeb does, but with no lock held: installed
# when a spool holds its receipt, removed when every spool says no, kept
# when one cannot say.
settle_unlocked() {
  local token perch answer unknown=false
  token="$(staged_token "$1")" || return 0
  while IFS= read -r perch; do
    answer="$(receipt_in_spool "${perch}" "${token}")"
    if [[ "${answer}" == yes ]]; then
      mv -f -- "$1" "${sentinel}" 2>/dev/null || true
      return 0
    fi
    [[ "${answer}" != unknown ]] || unknown=true
  done < <(perch_folders)
  ${unknown} || rm -f -- "$1"
}

if [[ "${subcommand}" == hook-idle ]] &&
  { compgen -G "${home}/.last-seen-version.json.staged-*" || compgen -G "${home}/.last-seen-version.json.tmp-*"; } >/dev/null; then
  read_payload
  if reaches_sentinel && is_semver "${running}" && command -v sqlite3 >/dev/null; then
    rm -f -- "${home}"/.last-seen-version.json.tmp-*
    for staged in "${home}"/.last-seen-version.json.staged-*; do
      [[ ! -f "${staged}" ]] || settle_unlocked "${staged}"
    done
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
