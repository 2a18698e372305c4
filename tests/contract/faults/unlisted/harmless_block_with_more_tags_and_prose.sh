#!/usr/bin/env bash
# Harmless: the block carries more than the pieces it must: a <source> tag
# beside the changelog's path and a closing sentence of its own. Both are
# the block's free text; every fixed piece, tag and date is unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" ]]; then
  replace_in_bodies "<changelog_path>" "<source>yeb hook-idle</source><changelog_path>"
  replace_in_bodies "Do not ask again about this update." \
    "Do not ask again about this update; the next one brings its own question."
fi
exit "${status}"
