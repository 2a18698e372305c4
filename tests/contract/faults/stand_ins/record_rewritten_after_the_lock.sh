#!/usr/bin/env bash
# Fault: hook-idle lets the data home's lock go before its last write: a run
# that recorded a version reads the record back and writes it again in its
# own layout (pretty-printed, put in place by a rename) once the lock is
# gone. A reminder that lands between that read and that write is
# overwritten by the version read before it, though it reported success.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(sentinel_text)" != "${before}" ]]; then
  version="$(recorded_version)"
  if [[ -n "${version}" ]]; then
    printf '{\n  "version": "%s"\n}\n' "${version}" >"${home}/.record.tmp.$$"
    mv -f -- "${home}/.record.tmp.$$" "${sentinel}"
  fi
fi
exit "${status}"
