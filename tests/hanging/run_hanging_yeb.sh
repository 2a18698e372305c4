#!/usr/bin/env bash
# A yeb that never ends neither hangs the suite nor outlives it. With
# VOR_YEB_TIMEOUT set, the run past the limit fails its case with a message
# that names the run, the suite ends with 101, and yeb and its own child are
# gone. Interrupted by SIGINT or SIGTERM while yeb runs, the suite ends by
# that signal, with yeb and its child gone, and its supervisor has kept one
# thread; interrupted before any case began, it ends by the signal at once.
# Every signal goes to the supervisor alone, which passes it on. Either way
# the run's fresh TMPDIR is empty afterwards: no scratch folder is left.
#
#   run_hanging_yeb.sh SUITE
set -euo pipefail
# Background jobs of a script ignore SIGINT unless job control is on.
set -m

suite="$(realpath -- "$1")"
sleeper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/yeb_that_sleeps.sh"
source "$(dirname "${sleeper}")/sleeper_processes.bash"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# A process of the sleeping yeb still running after 5 s: a process killed a
# moment ago may need that to end.
outlives() {
  local _
  for _ in $(seq 50); do
    sleeper_runs "$1" "$2" || return 1
    sleep 0.1
  done
}

# check_nothing_left LABEL: no scratch folder in the run's TMPDIR, no process
# of the sleeping yeb.
check_nothing_left() {
  local label="$1" left pid
  left="$(find "${work}/tmp-${label}" -mindepth 1 -maxdepth 1 | head -n 5)"
  [[ -z "${left}" ]] || problem "${label}: left behind in TMPDIR: ${left}"
  [[ -s "${work}/started-${label}" ]] || problem "${label}: yeb never started"
  while read -r pid start; do
    if outlives "${pid}" "${start}"; then
      problem "${label}: process ${pid} of yeb outlived the suite"
      kill -KILL "${pid}" 2>/dev/null || true
    fi
  done <"${work}/started-${label}"
}

# start_suite LABEL CASE [VARIABLE=VALUE...]: the suite on CASE alone against
# the sleeping yeb, in the background; its pid in ${suite_pid}.
start_suite() {
  local label="$1" case_name="$2"
  shift 2
  mkdir -- "${work}/tmp-${label}"
  : >"${work}/started-${label}"
  env TMPDIR="${work}/tmp-${label}" VOR_BIN_EXE_yeb="${sleeper}" \
    VOR_FAULT_STARTED="${work}/started-${label}" "$@" \
    "${suite}" --exact "${case_name}" >"${work}/report-${label}" 2>&1 &
  suite_pid=$!
}

# finish LABEL: waits for the suite; its status in ${rc}.
finish() {
  set +e
  wait "${suite_pid}"
  rc=$?
  set -e
}

# Past the time limit, each run's case fails and names the run.
while IFS='|' read -r case_name run_text; do
  label="timeout-${case_name}"
  start_suite "${label}" "${case_name}" VOR_YEB_TIMEOUT=1
  started=${SECONDS}
  finish
  want="${run_text}: timed out after 1 s"
  ((SECONDS - started < 60)) || problem "${label}: took $((SECONDS - started)) s"
  [[ "${rc}" == 101 ]] || problem "${label}: exit status ${rc}, expected 101"
  grep -qF -- "${want}" "${work}/report-${label}" ||
    problem "${label}: the report lacks: ${want}"
  before=${problems}
  check_nothing_left "${label}"
  if ((problems > before)) || ! grep -qF -- "${want}" "${work}/report-${label}"; then
    cat -- "${work}/report-${label}"
  else
    echo "ok   ${label}: ${want}"
  fi
done <<'TABLE'
single_step_mismatch_emits_block|yeb hook-idle subprocess
version_remind_rollback_round_trip|yeb version-remind subprocess
TABLE

# Interrupted while yeb runs, with no time limit: the suite ends by the
# signal and takes yeb with it.
for signal in INT TERM; do
  label="interrupt-${signal}"
  start_suite "${label}" single_step_mismatch_emits_block
  for _ in $(seq 300); do
    [[ "$(wc -l <"${work}/started-${label}")" -ge 2 ]] && break
    sleep 0.1
  done
  # The runner has started its cleanup; the supervisor forks it and stays
  # as it was.
  threads="$(awk '$1 == "Threads:" { print $2 }' "/proc/${suite_pid}/status")"
  kill "-${signal}" "${suite_pid}"
  finish
  want=$((128 + $(kill -l "${signal}")))
  before=${problems}
  [[ "${rc}" == "${want}" ]] || problem "${label}: exit status ${rc}, expected ${want}"
  [[ "${threads}" == 1 ]] ||
    problem "${label}: the supervisor ran ${threads:-no} threads, expected 1"
  check_nothing_left "${label}"
  if ((problems > before)); then
    cat -- "${work}/report-${label}"
  else
    echo "ok   ${label}: status ${rc}, nothing left"
  fi
done

# Interrupted before any case began: the process running the cases waits
# to open its XML_OUTPUT_FILE, a FIFO that nobody reads, and has recorded
# nothing to clean up, so the signal's own action ends it, supervised (the
# runner, the supervisor's child) or not (the suite itself).
for run in supervised-INT supervised-TERM unsupervised-INT; do
  label="early-${run}"
  signal="${run#*-}"
  supervise=1
  [[ "${run}" == unsupervised-* ]] && supervise=0
  mkfifo -- "${work}/xml-${label}"
  start_suite "${label}" single_step_mismatch_emits_block \
    XML_OUTPUT_FILE="${work}/xml-${label}" VOR_TEST_SUPERVISOR="${supervise}"
  runner=""
  for _ in $(seq 300); do
    runner="${suite_pid}"
    ((supervise == 0)) || runner="$(pgrep -P "${suite_pid}" || true)"
    # 257: openat, where it waits for a reader.
    [[ -n "${runner}" && "$(cut -d' ' -f1 "/proc/${runner}/syscall" 2>/dev/null)" == 257 ]] &&
      break
    sleep 0.1
  done
  kill "-${signal}" "${suite_pid}"
  before=${problems}
  for _ in $(seq 100); do
    kill -0 "${suite_pid}" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "${suite_pid}" 2>/dev/null; then
    problem "${label}: still running 10 s after the signal"
    kill -KILL "${suite_pid}" ${runner:+"${runner}"} 2>/dev/null || true
  fi
  finish
  want=$((128 + $(kill -l "${signal}")))
  [[ "${rc}" == "${want}" ]] || problem "${label}: exit status ${rc}, expected ${want}"
  [[ -n "${runner}" ]] || problem "${label}: no runner seen"
  if [[ -n "${runner}" ]] && kill -0 "${runner}" 2>/dev/null; then
    problem "${label}: the runner ${runner} outlived the suite"
  fi
  [[ ! -s "${work}/started-${label}" ]] || problem "${label}: yeb started"
  left="$(find "${work}/tmp-${label}" -mindepth 1 -maxdepth 1 | head -n 5)"
  [[ -z "${left}" ]] || problem "${label}: left behind in TMPDIR: ${left}"
  if ((problems > before)); then
    cat -- "${work}/report-${label}"
  else
    echo "ok   ${label}: status ${rc}"
  fi
done

if ((problems > 0)); then
  echo "${problems} problem(s)"
  exit 1
fi
