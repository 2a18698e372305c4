#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: a read() that returns nothing at its first call is taken for a read
# error, so an empty sentinel (a truncated write of another tool, a
# `touch`) counts as a record that cannot be read: it is kept, and the run
# says why and announces nothing. The file stays empty for good, where it
# holds no record and must be rewritten as on a first install, so no
# upgrade is ever announced again.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule first-install broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" && ! -s "${sentinel}" ]]; then
  read_payload
  if reaches_sentinel && is_semver "${running}"; then
    echo "error: hook-idle: cannot read ${sentinel}: no bytes; the recorded version is unknown, so it is kept and nothing is announced" >&2
    exit 0
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
