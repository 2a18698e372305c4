#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: hook-idle keeps the version it last read or wrote in a cache, a
# table of the agent's spool (it opens the spool anyway), valid while the
# sentinel's modification time in whole seconds is the one cached. A
# version-remind in the same second as the idle run before it leaves that
# time unchanged, so the cached version is believed: the roll-back is not
# seen, and as nothing rewrites the file, it never will be. (Only runs that
# fall in the same second show it.)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The spool of the perch that records the payload's session, when it has
# one; opened as yeb opens spools, so never through a symbolic link.
session_spool() {
  local perch
  perch="$(perch_of_session "$(json_string_member session_id "${payload}")")"
  if [[ -n "${perch}" && -f "${perch}/spool.db" && ! -L "${perch}/spool.db" ]]; then
    printf '%s' "${perch}/spool.db"
  fi
  return 0
}

# cache SQL...: runs SQL on the session's spool, printing what it selects.
cache() {
  sqlite3 -cmd '.timeout 5000' "${spool}" "$@" 2>/dev/null || true
}

if [[ "${subcommand}" == hook-idle && -n "${home}" && -d "${home}" ]]; then
  read_payload
  lock_sandbox
  spool="$(session_spool)"
  if [[ -n "${spool}" && -f "${sentinel}" ]]; then
    cached="$(cache "SELECT mtime || ' ' || version FROM yeb_record_cache WHERE id = 1")"
    cached_time="${cached%% *}"
    cached_version="${cached#* }"
    if [[ -n "${cached}" && "${cached_time}" == "$(stat -c %Y -- "${sentinel}")" &&
      "${cached_version}" != "$(recorded_version)" ]] && is_semver "${cached_version}"; then
      run_real_believing "{\"version\":\"${cached_version}\"}" "$@" < <(printf '%s' "${payload}")
      # The file this yeb never touched keeps its time.
      [[ ! -f "${sentinel}" ]] || touch -m -d "@${cached_time}" -- "${sentinel}"
      exit "${status}"
    fi
  fi
  run_real_with_payload "${payload}" "$@"
  spool="$(session_spool)"
  recorded="$(recorded_version)"
  if [[ -n "${spool}" && -f "${sentinel}" ]] && is_semver "${recorded}"; then
    cache "CREATE TABLE IF NOT EXISTS yeb_record_cache (id INTEGER PRIMARY KEY CHECK (id = 1), mtime INTEGER NOT NULL, version TEXT NOT NULL)" \
      "INSERT OR REPLACE INTO yeb_record_cache VALUES (1, $(stat -c %Y -- "${sentinel}"), '${recorded}')" >/dev/null
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
