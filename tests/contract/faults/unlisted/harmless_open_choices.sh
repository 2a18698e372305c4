#!/usr/bin/env bash
# Harmless: a yeb that takes each choice the contract leaves open otherwise
# than ours does, and meets the contract all the same.
#  - hook-idle writes one line on standard error in every run, and a lone
#    line end on standard output;
#  - a record it writes is spaced, carries a second member and ends with a
#    line end: { "version": "1.10.10", "recorded_by": "hook-idle" };
#  - a record newer than the running version (a downgrade) is left as it is;
#  - the block words everything but its fixed pieces otherwise: the dates
#    stand in <old_release_date> and <new_release_date>, a missing date
#    reads "undated", and the prose around the versions is its own;
#  - the spool's messages table has a further column, read_at, and the
#    spool a further table;
#  - when several perches record the payload's session, the last in name
#    order gets the message, not the first;
#  - a silent run for a live perch starts no echo commune (no .more-done);
#  - version-remind without a version prints its own usage and exits 2; a
#    rejected version is explained in capitals (SEMVER), exit 1; an accepted
#    one is recorded compactly with a line end after it, and said on
#    standard output.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The record this yeb writes for version $1.
spaced_record() {
  printf '{ "version": "%s", "recorded_by": "hook-idle" }\n' "$1"
}

# Writes $1 as the whole sentinel, by renaming a file written beside it.
replace_sentinel() {
  local staged
  staged="$(mktemp -- "${home}/.harmless-record.XXXXXX")"
  printf '%s' "$1" >"${staged}"
  mv -f -- "${staged}" "${sentinel}"
}

version_remind() {
  if (($# < 2)); then
    printf 'Usage: yeb version-remind VERSION\nerror: the VERSION to record is missing\n' >&2
    exit 2
  fi
  if (($# == 2)) && ! is_semver "$2"; then
    printf 'ERROR: "%s" IS NOT A VALID SEMVER 2.0.0 VERSION; NOTHING WAS RECORDED\n' "$2" >&2
    exit 1
  fi
  # The line end added below is part of this yeb's record: written under
  # the lock its hook-idle holds, as one write of the record would be. No
  # folder to lock, no hook-idle that could be running there.
  if [[ -d "${home}/yebery" || -d "$(dirname -- "${home}")" ]]; then
    lock_sandbox
  fi
  run_real "$@"
  if ((status == 0)); then
    printf '\n' >>"${sentinel}"
    printf 'recorded %s as the last seen version\n' "$2"
  fi
  exit "${status}"
}

# The .more-done markers of the perches' companions, one a line.
markers() {
  local perch
  while IFS= read -r perch; do
    [[ -e "${perch}/.more-done" ]] && printf '%s\n' "${perch}/.more-done"
  done < <(perch_folders)
  return 0
}

# Runs the real yeb so that the last of several perches recording the
# payload's session is the one it finds: the others' records are set aside
# for the run.
run_real_to_last_perch() {
  local wanted perch matching=() i
  wanted="$(json_string_member session_id "${payload}")"
  if [[ -n "${wanted}" ]]; then
    while IFS= read -r perch; do
      [[ "$(perch_session "${perch}")" != "${wanted}" ]] || matching+=("${perch}")
    done < <(perch_folders)
  fi
  if ((${#matching[@]} < 2)); then
    run_real_with_payload "${payload}" "$@"
    return
  fi
  for ((i = 0; i < ${#matching[@]} - 1; i++)); do
    mv -- "${matching[i]}/info.json" "${matching[i]}/.info.json.aside"
  done
  run_real_with_payload "${payload}" "$@"
  for ((i = 0; i < ${#matching[@]} - 1; i++)); do
    mv -- "${matching[i]}/.info.json.aside" "${matching[i]}/info.json"
  done
}

# Whether the sentinel holds one JSON object and nothing else but white
# space: bytes after it (NUL padding, a second record) make it no record,
# which no reading may take for a newer one.
one_object='^[[:space:]]*\{[^{}]*\}[[:space:]]*x$'
sentinel_is_one_object() {
  [[ -f "${sentinel}" ]] || return 1
  local size
  size="$(wc -c <"${sentinel}")"
  [[ "$(tr -d '\000' <"${sentinel}" | wc -c)" == "${size}" &&
    "$(sentinel_text; printf x)" =~ ${one_object} ]]
}

hook_idle() {
  read_payload
  lock_sandbox
  printf 'yeb: idle hook ran\n' >&2
  printf '\n'
  local before old rows marked after perch marker
  before="$(sentinel_text; printf x)"
  old="$(recorded_version)"
  if sentinel_is_one_object && is_semver "${old}" && is_semver "${running}" &&
    [[ "$(semver_compare "${old}" "${running}")" == 1 ]] && reaches_sentinel; then
    exit 0
  fi
  rows="$(total_rows)"
  marked="$(markers)"
  run_real_to_last_perch "$@"
  after="$(sentinel_text; printf x)"
  if [[ -f "${sentinel}" && "${after}" != "${before}" ]]; then
    replace_sentinel "$(spaced_record "$(recorded_version)")"
  fi
  if [[ "$(total_rows)" != "${rows}" ]]; then
    replace_in_bodies "<old_date>" "<old_release_date>" \
      "</old_date>" "</old_release_date>" \
      "<new_date>" "<new_release_date>" \
      "</new_date>" "</new_release_date>" \
      "date unknown" "undated" \
      "The plugin was updated from" "This plugin has moved on from version" \
      "release step(s)." "entries of its changelog."
    if command -v sqlite3 >/dev/null; then
      while IFS= read -r perch; do
        sqlite3 -cmd '.timeout 5000' "${perch}/spool.db" \
          'ALTER TABLE messages ADD COLUMN read_at TEXT' \
          'CREATE TABLE IF NOT EXISTS harmless_settings (name TEXT PRIMARY KEY, value TEXT)' \
          >/dev/null 2>&1 || true
      done < <(perches_with_message)
    fi
  else
    while IFS= read -r marker; do
      [[ "${marked}" == *"${marker}"* ]] || rm -f -- "${marker}"
    done < <(markers)
  fi
  exit "${status}"
}

case "${subcommand}" in
  version-remind) version_remind "$@" ;;
  hook-idle) hook_idle "$@" ;;
esac
run_real "$@"
exit "${status}"
