#!/usr/bin/env bash
# Fault: the sentence that tells the upgrade gives the old version the new
# one's release date and the new version the old one's; the tags are right.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  edit_bodies 's/^(The plugin was updated from [^ ]+ \()([^)]*)(\) to [^ ]+ \()([^)]*)(\),)/\1\4\3\2\5/'
fi
exit "${status}"
