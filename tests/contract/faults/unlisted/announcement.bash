# Sourced, after common.sh, by the stand-ins that replay or settle a moment
# of an announcement: the perch a run queued its row in, SQL on a perch's
# spool, and the receipts yeb keeps there.
# shellcheck shell=bash

# The version-change rows of each perch with a spool, for queued_perch.
declare -A rows_before=()
count_rows_before() {
  local perch
  while IFS= read -r perch; do
    rows_before["${perch}"]="$("${yeb_home}" spool count "${perch}/spool.db" 2>/dev/null || echo 0)"
  done < <(perches_with_message)
}

# The perch folder whose version-change rows grew since count_rows_before,
# or nothing.
queued_perch() {
  local perch now
  while IFS= read -r perch; do
    now="$("${yeb_home}" spool count "${perch}/spool.db" 2>/dev/null || echo 0)"
    if [[ "${now}" != "${rows_before["${perch}"]:-0}" ]]; then
      printf '%s' "${perch}"
      return 0
    fi
  done < <(perches_with_message)
}

# spool_sql PERCH SQL...: the statements on the perch's spool, waiting for
# a lock as yeb does; the rows they give on standard output.
spool_sql() {
  local perch="$1"
  shift
  sqlite3 -cmd '.timeout 5000' "${perch}/spool.db" "$@"
}

# receipt_in_spool PERCH TOKEN: "yes", "no", or "unknown" when the spool
# cannot be read, as yeb answers whether a staged record's message was
# queued: no file, or no receipts table, is a definite no.
receipt_in_spool() {
  local found error
  if [[ -L "$1/spool.db" || ! -f "$1/spool.db" ]]; then
    echo no
    return 0
  fi
  if found="$(spool_sql "$1" "SELECT 1 FROM announcement_receipts WHERE token = '$2'" 2>&1)"; then
    [[ -n "${found}" ]] && echo yes || echo no
  elif [[ "${found}" == *"no such table"* ]]; then
    echo no
  else
    echo unknown
  fi
}

# The token of a staged record's file, when it is one yeb could have made.
staged_token() {
  local token="${1##*.staged-}"
  [[ "${token}" =~ ^[0-9a-f]+$ ]] && printf '%s' "${token}"
}
