#!/usr/bin/env bash
# Kind: sizes.
# Fault: the payload's session_id is copied into a buffer of 64 bytes (room
# for a UUID and then some) and silently cut; a host whose session ids are
# longer (a prefix and two UUIDs, a signed token) never matches its perch,
# and its agents get no news.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "${BASH_SOURCE[0]%/*}/common.sh"

# The payload with a session_id written plainly and longer than 64 bytes
# cut to 64; nothing when it has no such member.
payload_cut() {
  local LC_ALL=C member cut
  [[ "${payload}" =~ (\"session_id\"[[:space:]]*:[[:space:]]*\")([^\"\\]*)\" ]] || return 0
  ((${#BASH_REMATCH[2]} > 64)) || return 0
  member="${BASH_REMATCH[0]}"
  cut="${BASH_REMATCH[1]}${BASH_REMATCH[2]:0:64}\""
  printf '%s' "${payload/"${member}"/"${cut}"}"
}

if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  given="$(payload_cut)"
  run_real_with_payload "${given:-${payload}}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
