#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: version-remind creates a missing data home and its parents with
# mkdir's 0777 and leaves the rest to the umask, where they must be 0700
# whatever the umask; under a umask of 022 others can list and read the
# data home, and under 000 or 020 anyone can write it, so every idle run
# after that version-remind refuses the data home and no upgrade is
# announced again.
# must-fail: property_first_runs_on_a_machine_leave_a_usable_home rule made-folder-mode broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == version-remind && "${home}" == /* && ! -e "${home}" ]]; then
  made=()
  folder="${home%/}"
  while [[ -n "${folder}" && ! -e "${folder}" ]]; do
    made+=("${folder}")
    folder="${folder%/*}"
  done
  run_real "$@"
  if ((status == 0)); then
    chmod "$(printf '%o' $((0777 & ~8#$(umask))))" -- "${made[@]}"
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
