#!/usr/bin/env bash
# Kind: sizes.
# Fault: the payload is read into a buffer of 1 MiB ("a hook payload is a
# few hundred bytes") and parsed as far as it got: a host that hands the
# hook the last message of a long turn, or a tool's whole output, sends
# more, the cut text is no JSON, and the run stays silent with one line on
# standard error. The upgrade waits for a shorter payload, and a session
# whose turns run long never hears of it.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"
limit=1048576
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
# The payload as yeb reads it, to the end of its object and one byte past
# the buffer, kept to hand on.
payload="$(payload_to_its_end "$((limit + 1))"; printf x)"
payload="${payload%x}"
if (($(printf '%s' "${payload}" | wc -c) > limit)); then
  printf 'yeb: the payload is no JSON object: unexpected end of input after %s bytes\n' "${limit}" >&2
  exit 0
fi
run_real_with_payload "${payload}" "$@"
exit "${status}"
