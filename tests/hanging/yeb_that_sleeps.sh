#!/usr/bin/env bash
# A yeb that never ends: it starts a sleeping child of its own and waits for
# it. It appends its pid and that child's to the file named in
# VOR_FAULT_STARTED, so that a test can tell when it runs and whether
# anything of it outlived the suite.
set -euo pipefail
sleep 600 &
printf '%s\n%s\n' "$$" "$!" >>"${VOR_FAULT_STARTED:?name the file for the pids}"
wait
