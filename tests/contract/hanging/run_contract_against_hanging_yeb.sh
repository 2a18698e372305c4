#!/usr/bin/env bash
# Every yeb run of the contract suite is bounded. Against a yeb that never
# ends, with VOR_YEB_TIMEOUT=1, the whole suite ends by itself within a
# bound, failed (status 101); every case fails, and names the run that timed
# out; nothing of yeb outlives the suite, and no scratch folder is left.
# Without VOR_YEB_TIMEOUT a case still ends, at the suite's own bound of
# 30 s per run.
#
#   run_contract_against_hanging_yeb.sh SUITE
set -euo pipefail

suite="$(realpath -- "$1")"
sleeper="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../hanging" && pwd)/yeb_that_sleeps.sh"
# shellcheck source=../../hanging/sleeper_processes.bash
source "$(dirname "${sleeper}")/sleeper_processes.bash"
work="$(mktemp -d)"
default_run=""
trap '[[ -z "${default_run}" ]] || kill -- "${default_run}" 2>/dev/null; rm -rf -- "${work}"' EXIT
mkdir -- "${work}/tmp"
: >"${work}/started"
problems=0

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# Well past what the cases take against it (each of them waits out one or
# a few bounds of 1 s), far below the 30 s per run a case would otherwise
# wait: a case that runs yeb unbounded is killed here.
bound=240

# The case at the default bound only waits: it runs beside the whole suite.
env -u VOR_YEB_TIMEOUT TMPDIR="${work}/tmp" VOR_BIN_EXE_yeb="${sleeper}" \
  VOR_FAULT_STARTED="${work}/started" \
  timeout -s KILL 90 "${suite}" --exact unreadable_sentinel_keeps_the_news \
  >"${work}/report-default" 2>&1 &
default_run=$!

started=${SECONDS}
set +e
env TMPDIR="${work}/tmp" VOR_BIN_EXE_yeb="${sleeper}" \
  VOR_FAULT_STARTED="${work}/started" VOR_YEB_TIMEOUT=1 \
  VOR_CONTRACT_FRESH=0 VOR_TEST_NOCAPTURE=0 \
  timeout -s KILL "${bound}" "${suite}" >"${work}/report" 2>&1
rc=$?
set -e
took=$((SECONDS - started))

if [[ "${rc}" == 137 ]]; then
  problem "the suite was still running after ${bound} s"
elif [[ "${rc}" != 101 ]]; then
  problem "exit status ${rc}, expected 101"
fi

# Each case fails, and its message names the run past its bound.
cases="$("${suite}" --list 2>/dev/null | sed -n 's/: test$//p')"
while IFS= read -r case_name; do
  [[ -n "${case_name}" ]] || continue
  grep -qE -- "^test ${case_name} \.\.\. FAILED" "${work}/report" ||
    problem "${case_name} did not fail"
done <<<"${cases}"
timed_out="$(grep -cE 'yeb (hook-idle|version-remind) subprocess[^:]*: timed out after 1 s' \
  "${work}/report" || true)"
count="$(grep -c . <<<"${cases}")"
((timed_out >= count)) ||
  problem "${timed_out} message(s) name a run that timed out, for ${count} cases"

# Without VOR_YEB_TIMEOUT: one case, at the suite's own bound.
set +e
wait "${default_run}"
rc=$?
default_run=""
set -e
if [[ "${rc}" != 101 ]]; then
  problem "without VOR_YEB_TIMEOUT: exit status ${rc}, expected 101"
  cat -- "${work}/report-default"
fi
grep -qF 'yeb hook-idle subprocess: timed out after 30 s' "${work}/report-default" ||
  problem "without VOR_YEB_TIMEOUT: the run past 30 s is not named"

left="$(find "${work}/tmp" -mindepth 1 -maxdepth 1 | head -n 5)"
[[ -z "${left}" ]] || problem "left behind in TMPDIR: ${left}"
sleep 1
while read -r pid start; do
  [[ -n "${pid}" ]] || continue
  if sleeper_runs "${pid}" "${start}"; then
    problem "process ${pid} of yeb outlived the suite"
    kill -KILL "${pid}" 2>/dev/null || true
  fi
done <"${work}/started"

if ((problems > 0)); then
  tail -n 60 -- "${work}/report"
  echo "${problems} problem(s)"
  exit 1
fi
echo "ok: ${count} cases failed against a yeb that never ends, in ${took} s"
