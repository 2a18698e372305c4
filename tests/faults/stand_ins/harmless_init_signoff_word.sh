#!/usr/bin/env bash
# Harmless: the word INIT_SIGNOFF inside the block, outside any event tag.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "</vor-version-changelog>" \
    "(not an INIT_SIGNOFF or init_signoff event)</vor-version-changelog>"
fi
exit "${status}"
