#!/usr/bin/env bash
# Kind: sizes.
# Fault: the sentinel is read with one read() into a 4 KiB buffer, "a record
# is twenty bytes"; a record past that (a version with long pre-release or
# build identifiers, which version-remind records, or a record padded by a
# tool) arrives cut, is no JSON, and counts as a first install: it is
# overwritten silently and the upgrade it stood for goes unannounced.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" ]] && (($(stat -c %s -- "${sentinel}") > 4096)); then
  run_real_believing "$(head -c 4096 -- "${sentinel}")" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
