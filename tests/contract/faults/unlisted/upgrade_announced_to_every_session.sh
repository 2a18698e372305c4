#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: so that every open session hears of an update, an idle run whose
# perch has not had the announcement of the running version gets it too,
# though the record already says the upgrade was seen: the spools are
# asked whether this session was told, and the record only whether anyone
# was. A user with three sessions is told the same upgrade three times.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule announced-once broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle ]] || ! command -v sqlite3 >/dev/null; then
  run_real "$@"
  exit "${status}"
fi
read_payload
recorded="$(recorded_version)"
own=""
if reaches_sentinel && is_semver "${running}" && is_semver "${recorded}" &&
  [[ "$(semver_compare "${recorded}" "${running}")" == 0 ]]; then
  own="$(perch_of_session "$(json_string_member session_id "${payload}")")"
fi
# The body of the newest block in the perch's spool that announces the
# running version, or nothing.
announced_here() {
  [[ -f "$1/spool.db" && ! -L "$1/spool.db" ]] || return 0
  sqlite3 -readonly -cmd '.timeout 5000' "$1/spool.db" \
    "SELECT body FROM messages WHERE from_id = 'version-change' AND instr(body, '<new>${running}</new>') > 0 ORDER BY id DESC LIMIT 1" 2>/dev/null || true
}
told_from=""
if [[ -n "${own}" && -z "$(announced_here "${own}")" ]]; then
  while IFS= read -r perch; do
    [[ "${perch}" != "${own}" ]] || continue
    told_from="$(announced_here "${perch}" | sed -n 's|^<old>\(.*\)</old>$|\1|p' | head -n 1)"
    [[ -z "${told_from}" ]] || break
  done < <(perches_with_message)
fi
if [[ -n "${told_from}" ]] && is_semver "${told_from}"; then
  lock_sandbox
  printf '{"version":"%s"}' "${told_from}" >"${sentinel}"
fi
run_real_with_payload "${payload}" "$@"
exit "${status}"
