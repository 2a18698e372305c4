#!/usr/bin/env bash
# Kind: sizes.
# Fault: a perch's info.json is read into a 64 KiB buffer, plenty for the
# few members a record starts with; its project_history grows with every
# project the agent visits, and once the record outgrows the buffer it is
# cut, no longer parses, and the perch is passed over: its session gets no
# news, well within the 1 MiB a record may have.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=perches_passed_over.bash
source "${BASH_SOURCE[0]%/*}/perches_passed_over.bash"

declare -A oversized=()
# Whether perch $1's record is past the buffer.
# shellcheck disable=SC2317 # called by run_real_passing_over
outgrew_the_buffer() {
  [[ -n "${oversized["$1"]:-}" ]]
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  if [[ -d "${home}/yebery" ]]; then
    while IFS= read -r folder; do
      oversized["${folder}"]=1
    done < <(find "${home}/yebery" -mindepth 2 -maxdepth 2 -name info.json -type f -size +64k -printf '%h\n')
  fi
  if ((${#oversized[@]} > 0)); then
    run_real_passing_over outgrew_the_buffer "$@"
  else
    run_real_with_payload "${payload}" "$@"
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
