#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the changelog is opened with O_NOFOLLOW, the rule yeb keeps for the
# spool carried over to every file it reads; a CHANGELOG.md that is a
# symbolic link (a plugin installed by linking its files, one changelog
# kept for several packages) is refused like a missing one, and every
# upgrade is announced with one step and no dates.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle && -L "${changelog}" ]]; then
  # A plugin root that does not exist: the real yeb finds no changelog.
  CLAUDE_PLUGIN_ROOT="${changelog}.not-followed" run_real "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
