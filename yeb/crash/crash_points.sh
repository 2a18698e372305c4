#!/usr/bin/env bash
# An announcing hook-idle run killed at each of its system calls in turn,
# then one undisturbed run on the same data home, must leave the upgrade
# announced exactly once: one version-change row, a spool that passes
# SQLite's integrity check, the new version in the sentinel and no
# temporary file in the data home.
#
# The points come from one traced, undisturbed run: for the i-th call, named
# S and the k-th call of S, strace kills the run when it enters the k-th S
# (strace counts injections per system call, so "all:when=i" would not stop
# at the i-th call). Killed on entry, the call never runs: every point
# between two calls is reached once. Every call from the staging of the new
# record (or, for a yeb that stages nothing, the opening of the spool) to
# the end is covered; the calls before it are sampled, to keep the run
# short.
#
#   crash_points.sh YEB YEB_HOME
#
# YEB_HOME is the data-home fixture's program, which lays out the home.
#
# Exit status 0 when every point passes, 1 when one does not, 77 (skipped)
# when strace or the sqlite3 shell is missing.
set -euo pipefail

if ! command -v strace >/dev/null || ! command -v sqlite3 >/dev/null; then
  echo "crash_points: strace and sqlite3 are needed; skipped"
  exit 77
fi

# shellcheck disable=SC2034 # read by sandbox.sh
yeb="$(realpath -- "$1")"
# shellcheck disable=SC2034 # read by sandbox.sh
yeb_home="$(realpath -- "$2")"
# A killed run is no power cut: what it leaves is the same on any file
# system, so a memory-backed one spares the points their flushes' wait.
work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
# One in this many calls is a crash point: start-up before the lock, and
# the locked reading before the announcement is staged. Every call from
# then on is one.
sample_early=16
sample_locked=4

# shellcheck source-path=SCRIPTDIR source=sandbox.sh disable=SC1091
source "$(dirname -- "${BASH_SOURCE[0]}")/sandbox.sh"

# hook_idle HOME [COMMAND WORDS IN FRONT OF yeb...]
hook_idle() {
  local home="$1"
  shift
  run_yeb "${home}" "${home}.run" "$@" -- hook-idle <"${work}/payload"
}

# The problems with HOME after the undisturbed run, one per line; nothing
# when it is as it must be.
judge() {
  local home="$1" spool="$1/yebery/test-yeb/spool.db" found sentinel left
  found="$(sqlite3 -readonly "${spool}" 'PRAGMA integrity_check' \
    "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'" 2>&1 |
    tr '\n' ' ')" || true
  [[ "${found}" == 'ok 1 ' ]] ||
    echo "integrity check and version-change rows: ${found}, expected ok and 1"
  sentinel="$(cat -- "${home}/last-seen-version.json" 2>/dev/null || echo '(none)')"
  [[ "${sentinel}" == *'"version":"1.10.10"'* ]] || echo "sentinel: ${sentinel}"
  left="$(leftovers "${home}")"
  [[ -z "${left}" ]] || echo "left behind: ${left}"
}

started="${SECONDS}"
payload >"${work}/payload"

# The undisturbed run, traced: its calls in order, and the position of the
# first call on the data home itself, where the locked part begins.
home="$(make_home)"
hook_idle "${home}" strace -f -qq -o "${work}/trace"
problems="$(judge "${home}")"
if [[ -n "${problems}" ]]; then
  printf 'FAIL undisturbed run: %s\n' "${problems}"
  exit 1
fi
mapfile -t calls < <(sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "${work}/trace")
# position LINE_PATTERN: the position among the calls of the first trace
# line that matches; empty when none does.
position() {
  local line
  line="$(grep -nE "$1" "${work}/trace" | head -1 | cut -d: -f1)"
  [[ -n "${line}" ]] || return 0
  sed -n "1,${line}p" "${work}/trace" | grep -cE '^[0-9]+ +[a-z0-9_]+\('
}
locked_from="$(position "^[0-9]+ +(open|openat)\\(AT_FDCWD, \"${home}\",")"
# The staged record is made just before the spool is opened.
full_from="$(position '(open|openat)\(AT_FDCWD, "[^"]*(\.last-seen-version\.json\.staged-[0-9a-f]+|/spool\.db)",')"
if ((${#calls[@]} == 0)) || [[ -z "${locked_from}" || -z "${full_from}" ]]; then
  echo "FAIL the traced run shows no system calls, or never locks the data home or opens the spool"
  exit 1
fi

declare -A seen=()
points=0 failures=0
for i in "${!calls[@]}"; do
  name="${calls[i]}"
  seen[${name}]=$((${seen[${name}]:-0} + 1))
  if ((i + 1 < locked_from)); then
    ((i % sample_early == 0)) || continue
  elif ((i + 1 < full_from)); then
    ((i % sample_locked == 0)) || continue
  fi
  home="$(make_home)"
  hook_idle "${home}" strace -f -qq -o /dev/null \
    -e "inject=${name}:signal=SIGKILL:when=${seen[${name}]}"
  hook_idle "${home}"
  points=$((points + 1))
  problems="$(judge "${home}")"
  if [[ -n "${problems}" ]]; then
    failures=$((failures + 1))
    printf 'FAIL killed at call %d (%s #%d): %s\n' "$((i + 1))" "${name}" \
      "${seen[${name}]}" "$(tr '\n' ';' <<<"${problems}")"
  fi
  rm -rf -- "${home}" "${home}".run.*
done

printf 'crash points: %d of %d calls (locked from call %d, all from call %d on), %d failed, %ds\n' \
  "${points}" "${#calls[@]}" "${locked_from}" "${full_from}" "${failures}" "$((SECONDS - started))"
((failures == 0))
