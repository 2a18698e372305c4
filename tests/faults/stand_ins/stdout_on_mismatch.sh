#!/usr/bin/env bash
# Fault: on a version change the message is echoed on stdout as well.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "$(perches_with_message)" ]]; then
  echo "yeb: the plugin was updated, see the version-change message"
fi
exit "${status}"
