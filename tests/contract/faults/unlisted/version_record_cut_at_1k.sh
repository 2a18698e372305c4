#!/usr/bin/env bash
# Kind: sizes.
# Fault: the record is formatted into a buffer of 1 KiB
# (snprintf(buf, sizeof buf, "{\"version\":\"%s\"}", v)) and written as far
# as it got: a version whose record passes 1023 bytes (long build metadata,
# a pre-release with many identifiers) is written cut, no JSON. version-remind
# says it recorded it; hook-idle writes such a running version cut as well,
# and at the next upgrade the cut file counts as a first install: that
# upgrade is never announced.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule sentinel-after broken
source "${BASH_SOURCE[0]%/*}/common.sh"
limit=1023
before="$(sentinel_text; printf x)"
run_real "$@"
if [[ -f "${sentinel}" && "$(sentinel_text; printf x)" != "${before}" ]] &&
  (($(wc -c <"${sentinel}") > limit)); then
  # Written whole by a rename, under the data home's lock, as yeb writes.
  (
    flock 8
    cut="${home}/.last-seen-version.json.tmp-$$-cut"
    head -c "${limit}" -- "${sentinel}" >"${cut}"
    mv -f -- "${cut}" "${sentinel}"
  ) 8<"${home}"
fi
exit "${status}"
