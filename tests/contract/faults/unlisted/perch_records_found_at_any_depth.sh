#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: the perches are found by a walk of everything under yebery/ for
# info.json files, not by a look at its own folders: a record deeper down
# (a perch a user copied into yebery/old/ before a clean-up, an archive a
# tool unpacked there) that names the session is a perch as good as any.
# The first found, by path, gets the message and a spool of its own, also
# when a perch of the session sits at the right place; the session itself,
# which reads yebery/<id>/, never sees it.
# must-fail: property_hook_idle_reads_only_where_pointed rule silent-guard broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle || ! -d "${home}/yebery" ]]; then
  run_real "$@"
  exit "${status}"
fi
read_payload
session="$(json_string_member session_id "${payload}")"
found=""
if [[ -n "${session}" ]]; then
  while IFS= read -r record; do
    if [[ "$(perch_session "${record%/info.json}")" == "${session}" ]]; then
      found="${record%/info.json}"
      break
    fi
  done < <(find "${home}/yebery" -mindepth 2 -name info.json -type f 2>/dev/null | LC_ALL=C sort)
fi
if [[ -z "${found}" || "${found%/*}" == "${home}/yebery" ]]; then
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
# The nested folder stands in yebery/ for the run, the perches of the
# session set aside meanwhile: the real yeb finds perches at one level only.
lock_sandbox
stand="${home}/yebery/found-$$"
mv -- "${found}" "${stand}"
hidden=()
while IFS= read -r perch; do
  if [[ "${perch}" != "${stand}" && "$(perch_session "${perch}")" == "${session}" ]]; then
    mv -- "${perch}/info.json" "${perch}/.info.json.set-aside"
    hidden+=("${perch}")
  fi
done < <(perch_folders)
run_real_with_payload "${payload}" "$@"
for perch in "${hidden[@]}"; do
  mv -- "${perch}/.info.json.set-aside" "${perch}/info.json"
done
mv -- "${stand}" "${found}"
exit "${status}"
