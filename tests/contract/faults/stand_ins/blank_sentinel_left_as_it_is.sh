#!/usr/bin/env bash
# Fault: a sentinel that holds nothing but white space (an empty file, a lone
# line end, as a crash or an editor leaves it) is taken for no file to
# mend: the run stays silent, as it must, but never records the running
# version, so the sentinel stays blank.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule first-install broken: the sentinel must record
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
blank=""
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]] &&
  ! grep -q '[^[:space:]]' -- "${sentinel}"; then
  blank="$(cat -- "${sentinel}"; printf x)"
fi
run_real "$@"
if [[ -n "${blank}" ]]; then printf '%s' "${blank%x}" >"${sentinel}"; fi
exit "${status}"
