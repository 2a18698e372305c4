#!/usr/bin/env bash
# Harmless: every hook-idle run appends one line to yeb.log in the data
# home, which is yeb's own folder, and says on standard error where it
# logged. Nothing the contract fixes changes.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${home}" && -d "${home}" && ! -L "${home}" ]]; then
  printf '%s hook-idle exit %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "${status}" >>"${home}/yeb.log"
  printf 'yeb: logged to %s\n' "${home}/yeb.log" >&2
fi
exit "${status}"
