#!/usr/bin/env bash
# Harmless: the files yeb writes are the user's alone: a sentinel it writes
# and a spool it creates get mode 0600 whatever the umask, where ours
# leave them to the umask (0644 under the usual one). Nothing the contract
# fixes changes: the same user reads them.
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ -z "${home}" || ! -d "${home}" ]]; then
  run_real "$@"
  exit "${status}"
fi
before="$(sentinel_text; printf x)"
declare -A spool_before=()
for perch in "${home}"/yebery/*/; do
  [[ ! -e "${perch}spool.db" && ! -L "${perch}spool.db" ]] || spool_before["${perch}"]=1
done
run_real "$@"
if [[ -f "${sentinel}" && ! -L "${sentinel}" && "$(sentinel_text; printf x)" != "${before}" ]]; then
  chmod 600 -- "${sentinel}"
fi
for perch in "${home}"/yebery/*/; do
  if [[ -z "${spool_before["${perch}"]:-}" && -f "${perch}spool.db" && ! -L "${perch}spool.db" ]]; then
    chmod 600 -- "${perch}spool.db"
  fi
done
exit "${status}"
