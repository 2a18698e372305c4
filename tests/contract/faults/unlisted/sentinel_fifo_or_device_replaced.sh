#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the sentinel is looked at with a "regular file?" test, and anything
# else at its path counts as no record, as if the path were free: a FIFO, a
# socket, a device, or a link to one (a user who pointed it at /dev/null to
# silence the news) is replaced by the running version's record as on a
# first install, where a sentinel yeb cannot read must be left as it is,
# with nothing announced and one line saying why.
# must-fail: unreadable_sentinel_keeps_the_news the sentinel is a FIFO: what it records is unknown, so it must stay
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -e "${sentinel}" && ! -f "${sentinel}" && ! -d "${sentinel}" ]]; then
  read_payload
  if reaches_sentinel && is_semver "${running}"; then
    rm -f -- "${sentinel}"
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
