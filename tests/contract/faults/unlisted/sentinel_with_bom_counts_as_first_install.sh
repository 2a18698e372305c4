#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the record is handed to a JSON parser that does not skip a UTF-8
# byte order mark, so a record saved by an editor that writes one (Notepad,
# some IDEs) is taken for no record at all: it is overwritten as on a first
# install, and the upgrade it stood for goes unannounced.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]] &&
  [[ "$(head -c 3 -- "${sentinel}" | od -An -tx1 | tr -d ' \n')" == efbbbf ]]; then
  run_real_believing 'not a record' "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
