#!/usr/bin/env bash
# The instruction guard's own test: it holds still when nothing changed,
# fails with the figure, the baseline and the command that reproduces it
# when a program executes more, and reminds when it executes less.
#
#   bench/guard/instruction_guard_test.sh BUILD_DIR SLOWDOWN_LIBRARY
#
# The slowdown library (slowdown.cpp) is loaded into every measured program,
# also while the baselines are recorded, so what loading it costs is in
# them and only the slowdown it is told to make differs. Recorded against a
# tolerance of 3%:
#   - nothing changed:                          passes
#   - a busy loop of about 1% in yeb hook-idle: passes (within the tolerance)
#   - a busy loop of about 6% in yeb hook-idle: fails
#   - an extra copy of every byte read:         the capture fails
#   - the baselines raised by 10%:              passes, with a reminder
#   - yeb announcing where it should be silent: exit status 2
#   - bad use:                                  exit status 2
set -euo pipefail

(($# == 2)) || { echo "usage: $0 BUILD_DIR SLOWDOWN_LIBRARY" >&2; exit 2; }
build="$1"
preload="$2"
guard="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/instruction_guard.sh"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
baselines="${work}/baselines.txt"
measured=(--only yeb_silent --only capture_4mib)
failures=0

# Runs the guard, keeping its outputs; fails the test unless it ends with
# `expected`.
run_guard() {
  local expected="$1" status=0
  shift
  "${guard}" "$@" --build "${build}" --baselines "${baselines}" \
    --env LD_PRELOAD="${preload}" >"${work}/out" 2>"${work}/err" || status=$?
  if ((status != expected)); then
    echo "FAIL: guard $* ended with ${status}, expected ${expected}" >&2
    cat "${work}/out" "${work}/err" >&2
    failures=$((failures + 1))
  fi
}

# Fails the test unless the given output of the last run holds `text`
# (expect_in) or does not (expect_not_in).
expect() {
  local wanted="$1" stream="$2" text="$3" found=absent
  grep -qF -- "${text}" "${work}/${stream}" && found=present
  if [[ "${found}" != "${wanted}" ]]; then
    echo "FAIL: expected ${wanted} on ${stream}: ${text}" >&2
    sed 's/^/  | /' "${work}/${stream}" >&2
    failures=$((failures + 1))
  fi
}
expect_in() { expect present "$@"; }
expect_not_in() { expect absent "$@"; }

run_guard 0 refresh --runs 3 "${measured[@]}"
expect_in out "wrote ${baselines}"
# A 3% tolerance, whatever the default is.
awk '/^#/ { print; next } { print $1, $2, 3 }' "${baselines}" >"${work}/b" &&
  mv "${work}/b" "${baselines}"
silent="$(awk '$1 == "yeb_silent" { print $2 }' "${baselines}")"
[[ "${silent}" =~ ^[0-9]+$ ]] || { echo "FAIL: no yeb_silent baseline" >&2; exit 1; }

echo "nothing changed"
run_guard 0 check "${measured[@]}"
expect_in out "yeb_silent"
expect_in out "capture_4mib"
expect_not_in err "FAILED"

# Each turn of the busy loop is about four instructions.
echo "a busy loop of about 1% in yeb hook-idle"
run_guard 0 check --only yeb_silent --env VOR_SLOWDOWN="spin:$((silent / 400))"
expect_in out "ok"
expect_not_in err "FAILED"

echo "a busy loop of about 6% in yeb hook-idle"
run_guard 1 check --only yeb_silent --env VOR_SLOWDOWN="spin:$((silent / 66))"
expect_in out "above"
expect_in err "FAILED: yeb_silent"
expect_in err "against its baseline of $(sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"${silent}") (tolerance 3%)"
expect_in err "Reproduce: bench/guard/instruction_guard.sh check --build $(cd "${build}" && pwd) --only yeb_silent"

echo "an extra copy of every byte read"
run_guard 1 check "${measured[@]}" --env VOR_SLOWDOWN=copy
expect_in err "FAILED: capture_4mib"
expect_not_in err "FAILED: yeb_silent"

echo "the baselines raised by 10%"
awk '/^#/ { print; next } { printf "%s %d %s\n", $1, $2 * 1.1, $3 }' \
  "${baselines}" >"${work}/b" && mv "${work}/b" "${baselines}"
run_guard 0 check "${measured[@]}"
expect_in out "below"
expect_in out "note: yeb_silent now executes"
expect_in out "lower it with 'bench/guard/instruction_guard.sh refresh --only yeb_silent'"

echo "yeb on another path than its measurement's"
run_guard 2 check --only yeb_silent --env VOR_OVERRIDE_PKG_VERSION=1.10.11
expect_in err "yeb_silent: yeb did not take the silent path"

echo "bad use"
run_guard 2 check --only no_such_measurement
expect_in err "no measurement named 'no_such_measurement'"
run_guard 2 check --runs many
expect_in err "--runs takes a whole number"
echo "yeb_silent twelve 3" >"${baselines}"
run_guard 2 check --only yeb_silent
expect_in err "bad line 'yeb_silent twelve 3'"
echo "yeb_silent 12 3" >"${baselines}"
run_guard 2 check --only capture_4mib
expect_in err "capture_4mib has no baseline"

if ((failures)); then
  echo "${failures} expectation(s) failed" >&2
  exit 1
fi
echo "the guard holds"
