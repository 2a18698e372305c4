#!/usr/bin/env bash
# A yeb that never ends: it starts a sleeping child of its own and waits for
# it. It appends its pid and that child's, each with its start time, to the
# file named in VOR_FAULT_STARTED, so that a test can tell when it runs and
# whether anything of it outlived the suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sleeper_processes.bash"
sleep 600 &
child=$!
printf '%s %s\n%s %s\n' "$$" "$(start_time "$$")" "${child}" "$(start_time "${child}")" \
  >>"${VOR_FAULT_STARTED:?name the file for the pids}"
wait
