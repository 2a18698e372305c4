#!/usr/bin/env bash
# Fault: on a version change the message is echoed on stdout as well.
# must-fail: single_step_mismatch_emits_block Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); got: yeb: the plugin was updated
# must-fail: multi_step_mismatch_emits_block_with_step_count Stop hook must produce no stdout (hotfix-260517-6om); got: yeb: the plugin was updated
# must-fail: stop_hook_produces_no_stdout_on_mismatch Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: yeb: the plugin was updated
# must-fail: echo_commune_does_not_spawn_when_version_block_fires Stop hook must produce no stdout (hotfix-260517-6om); got: yeb: the plugin was updated
# must-fail: block_reason_matches_reference_invariants Stop hook must produce no stdout (hotfix-260517-6om); got: yeb: the plugin was updated
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "$(perches_with_message)" ]]; then
  echo "yeb: the plugin was updated, see the version-change message"
fi
exit "${status}"
