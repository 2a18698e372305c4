#!/usr/bin/env bash
# Holds the instructions that the project's hot paths execute to baselines
# kept in the tree. Each measurement runs one program under valgrind's
# callgrind, which counts the instructions executed in user space; the
# count moves by at most a few tenths of a percent from run to run where
# the wall clock of a shared machine moves by tens of percent. Threads are
# scheduled in turn (--fair-sched=yes): left to valgrind's own scheduling,
# the harness's batches of events, and so its count, moved by 3%.
#
#   bench/guard/instruction_guard.sh check   [OPTIONS]
#   bench/guard/instruction_guard.sh refresh [OPTIONS]
#
# check    measures each once (outside the tolerance: three times) and
#          compares with the baselines: more than the measurement's
#          tolerance above its baseline fails, more than the tolerance
#          below prints a reminder to lower the baseline.
# refresh  measures each --runs times and writes the highest counts as the
#          new baselines, keeping each tolerance; commit the file and say
#          why.
#
# Options:
#   --build DIR       the build to measure (default: build, the dev preset)
#   --baselines FILE  default: bench/guard/baselines.txt
#   --only NAME       this measurement only; may be repeated
#   --runs N          refresh: runs per measurement (default: 5)
#   --profile DIR     also keep each run's callgrind profile in DIR, for
#                     callgrind_annotate
#   --env NAME=VALUE  add to every measured program's environment; may be
#                     repeated (the guard's own test loads slowdowns so)
#
# Exit status: 0 every count within its tolerance (or refreshed); 1 a count
# above its baseline by more than its tolerance; 2 bad use, a missing
# program or a measured program that failed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
self="bench/guard/instruction_guard.sh"

# name: what is measured. The order is the report's.
declare -A what=(
  [yeb_silent]="yeb hook-idle, silent: the sentinel already holds the running version"
  [yeb_announcing]="yeb hook-idle, announcing: a newer version queued and recorded"
  [yeb_announcing_large_changelog]="yeb hook-idle, announcing over a changelog of 10,000 release headings"
  [suite_run]="version_changelog, the driver process of a whole run, unsupervised (yeb not followed)"
  [suite_isolated]="version_changelog isolated, two workers: the supervisor and its worker processes (yeb not followed)"
  [harness_run_10000]="the harness running 10,000 generated cases, two workers, unsupervised"
  [supervised_10000]="the same run under its supervisor: both processes"
  [isolated_10000]="the same run isolated (VOR_TEST_ISOLATE=1): the supervisor and its worker processes"
  [harness_list_10000]="the harness listing 10,000 generated cases"
  [capture_4mib]="the kit's capture of 2 MiB on each output of a child (child not followed)"
)
all_names=(yeb_silent yeb_announcing yeb_announcing_large_changelog suite_run
           suite_isolated harness_run_10000 supervised_10000 isolated_10000
           harness_list_10000 capture_4mib)

usage() {
  # The header from the synopsis to the exit status, without its #.
  sed -n '/^#   bench\/guard/,/^# program or a measured program that failed/s/^# \{0,1\}//p' \
    "${BASH_SOURCE[0]}" >&2
  exit 2
}

die() {
  echo "instruction guard: $*" >&2
  exit 2
}

(($#)) || usage
mode="$1"
shift
[[ "${mode}" == check || "${mode}" == refresh ]] || usage

build="${root}/build"
baselines="${root}/bench/guard/baselines.txt"
runs=5
profile=""
only=()
extra_env=()
while (($#)); do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --build) build="$2" ;;
    --baselines) baselines="$2" ;;
    --only)
      [[ -n "${what[$2]+set}" ]] || die "no measurement named '$2' (${all_names[*]})"
      only+=("$2")
      ;;
    --runs)
      [[ "$2" =~ ^[1-9][0-9]*$ ]] || die "--runs takes a whole number, got '$2'"
      runs="$2"
      ;;
    --profile) profile="$2" ;;
    --env)
      [[ "$2" == [A-Za-z_]*=* ]] || die "--env takes NAME=VALUE, got '$2'"
      extra_env+=("$2")
      ;;
    *) usage ;;
  esac
  shift 2
done
((${#only[@]})) || only=("${all_names[@]}")
build="$(cd "${build}" 2>/dev/null && pwd)" || die "no build folder ${build}"
bin="${build}/bin"
for program in yeb yeb_home version_changelog harness_cases_10000 capture_memory \
  emit_bytes; do
  [[ -x "${bin}/${program}" ]] ||
    die "missing ${bin}/${program}: build the dev preset first (bash scripts/setup.sh)"
done
command -v valgrind >/dev/null || die "valgrind is not installed"
if [[ -n "${profile}" ]]; then
  mkdir -p "${profile}"
  profile="$(cd "${profile}" && pwd)"
fi

# --- Baselines ----------------------------------------------------------------
# One line per measurement: name, instructions, tolerance in percent.
declare -A baseline=() tolerance=()
if [[ -f "${baselines}" ]]; then
  while read -r name count percent; do
    [[ -z "${name}" || "${name}" == \#* ]] && continue
    [[ -n "${what[${name}]+set}" && "${count}" =~ ^[0-9]+$ &&
       "${percent}" =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
      die "${baselines}: bad line '${name} ${count} ${percent}'"
    baseline[${name}]="${count}"
    tolerance[${name}]="${percent}"
  done <"${baselines}"
elif [[ "${mode}" == check ]]; then
  die "no baselines file ${baselines}"
fi

# What the counts depend on besides the code: a failure names it, so that a
# new compiler or library is not mistaken for a regression.
toolchain() {
  local sqlite
  sqlite="$(dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null || echo unknown)"
  printf '%s; glibc %s; libstdc++ %s; sqlite %s; %s' \
    "$(g++ --version | head -n1)" \
    "$(ldd --version | head -n1 | awk '{print $NF}')" \
    "$(dpkg-query -W -f='${Version}' libstdc++6 2>/dev/null || echo unknown)" \
    "${sqlite}" "$(valgrind --version)"
}

# --- The sandbox ----------------------------------------------------------------
# One data home that is also the plugin root, with one listening perch, the
# changelog of two releases and a sentinel; every measured program gets the
# same short, fixed environment, so that nothing of the caller's moves the
# counts.
sandbox="$(mktemp -d)"
trap 'rm -rf "${sandbox}"' EXIT
home="${sandbox}/home"
"${bin}/yeb_home" lay "${home}" 1.10.10
printf '%s' '{"session_id":"test-session"}' >"${sandbox}/payload.json"
# A plugin root of its own with a changelog of 10,000 releases, 1.0.0 to
# 1.0.9999, all between the recorded version and the running one: the step
# count goes over every heading.
large_root="${sandbox}/large"
mkdir -p "${large_root}"
{
  printf '# Changelog\n\n'
  for ((patch = 9999; patch >= 0; patch--)); do
    printf '## [1.0.%d] - 2026-05-16\n- change\n\n' "${patch}"
  done
} >"${large_root}/CHANGELOG.md"

base_env=(PATH=/usr/bin:/bin LC_ALL=C HOME="${home}" TMPDIR="${sandbox}"
          VOR_HOME="${home}" CLAUDE_PLUGIN_ROOT="${home}"
          VOR_OVERRIDE_PKG_VERSION=1.10.10 VOR_BIN_EXE_yeb="${bin}/yeb")

# Sets `program` (the command, as an array), `input`, `folder`, `run_env`,
# `children` (whether the processes it starts are counted too) and
# `not_followed` (the programs among them that are not, as valgrind
# patterns) for one measurement, and lays out what it starts from. The runs
# of cases count the process that runs them, without the supervisor
# (VOR_TEST_SUPERVISOR=0), the supervised run both processes, and an
# isolated run (VOR_TEST_ISOLATE=1) the supervisor and every worker process
# it starts, but not the yeb runs of the suite's cases, as suite_run does
# not count them either. valgrind 3.19 does not know pidfd_open: the
# isolated runs' supervisor watches its workers without it, as it does on a
# kernel older than 5.3.
prepare() {
  input=/dev/null
  folder="${root}"
  run_env=()
  children=no
  not_followed=""
  case "$1" in
    yeb_silent)
      printf '%s' '{"version":"1.10.10"}' >"${home}/last-seen-version.json"
      program=("${bin}/yeb" hook-idle)
      input="${sandbox}/payload.json"
      ;;
    yeb_announcing)
      rm -f "${home}/yebery/test-yeb/spool.db"
      printf '%s' '{"version":"1.10.9"}' >"${home}/last-seen-version.json"
      program=("${bin}/yeb" hook-idle)
      input="${sandbox}/payload.json"
      ;;
    yeb_announcing_large_changelog)
      rm -f "${home}/yebery/test-yeb/spool.db"
      printf '%s' '{"version":"0.9.0"}' >"${home}/last-seen-version.json"
      program=("${bin}/yeb" hook-idle)
      input="${sandbox}/payload.json"
      run_env=(CLAUDE_PLUGIN_ROOT="${large_root}")
      ;;
    suite_run)
      program=("${bin}/version_changelog" --test-threads=2)
      run_env=(VOR_TEST_SUPERVISOR=0)
      ;;
    suite_isolated)
      program=("${bin}/version_changelog" --test-threads=2)
      run_env=(VOR_TEST_ISOLATE=1)
      children=yes
      not_followed="${bin}/yeb"
      ;;
    harness_run_10000)
      program=("${bin}/harness_cases_10000" --test-threads=2)
      run_env=(VOR_TEST_SUPERVISOR=0)
      ;;
    supervised_10000)
      program=("${bin}/harness_cases_10000" --test-threads=2)
      children=yes
      ;;
    isolated_10000)
      program=("${bin}/harness_cases_10000" --test-threads=2)
      run_env=(VOR_TEST_ISOLATE=1)
      children=yes
      ;;
    harness_list_10000) program=("${bin}/harness_cases_10000" --list) ;;
    capture_4mib)
      program=("${bin}/capture_memory" "${bin}/emit_bytes" 2097152 2097152)
      ;;
  esac
}

# Prints the instructions of one run of a measurement: the sum over the
# processes counted, each with a log of its own.
measure() {
  local name="$1" out=/dev/null status skip=()
  prepare "${name}"
  [[ -n "${profile}" ]] && out="${profile}/callgrind.out.${name}.%p"
  [[ -n "${not_followed}" ]] && skip=(--trace-children-skip="${not_followed}")
  rm -f "${sandbox}"/valgrind.*.log
  status=0
  (cd "${folder}" &&
    env -i "${base_env[@]}" "${run_env[@]}" "${extra_env[@]}" \
      valgrind --tool=callgrind --trace-children="${children}" "${skip[@]}" \
      --fair-sched=yes --callgrind-out-file="${out}" --log-file="${sandbox}/valgrind.%p.log" \
      "${program[@]}" \
      <"${input}" >"${sandbox}/stdout" 2>"${sandbox}/stderr") || status=$?
  if ((status != 0)); then
    echo "instruction guard: ${name}: ${program[*]##*/} ended with status ${status}" >&2
    tail -n 20 "${sandbox}/stderr" "${sandbox}"/valgrind.*.log >&2
    exit 2
  fi
  confirm "${name}"
  cat "${sandbox}"/valgrind.*.log |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{ sum += $1 } END { print sum }'
}

# A count of the wrong path is worse than none: yeb must have taken the path
# its measurement names.
confirm() {
  local sentinel
  sentinel="$(cat "${home}/last-seen-version.json")"
  case "$1" in
    yeb_silent)
      [[ ! -s "${sandbox}/stdout" && "${sentinel}" == *'"1.10.10"'* ]] ||
        die "yeb_silent: yeb did not take the silent path (sentinel ${sentinel};" \
          "stdout: $(head -c 200 "${sandbox}/stdout"))"
      ;;
    yeb_announcing | yeb_announcing_large_changelog)
      [[ "${sentinel}" == *'"1.10.10"'* && -s "${home}/yebery/test-yeb/spool.db" &&
        ! -s "${sandbox}/stderr" ]] ||
        die "$1: yeb did not take the announcing path (sentinel ${sentinel};" \
          "stderr: $(head -c 200 "${sandbox}/stderr"))"
      ;;
  esac
}

# The command a reader runs to see one measurement again.
reproduce() {
  printf '%s check --build %q --only %s' "${self}" "${build}" "$1"
}

thousands() {
  sed ':again; s/\B[0-9]\{3\}\>/,&/; t again' <<<"$1"
}

# How far `count` is from `base`, in percent, signed: "+1.25".
percent_change() {
  awk -v c="$1" -v b="$2" 'BEGIN { printf "%+.2f", (c - b) * 100 / b }'
}

# above, below or ok: `change` (percent) against the tolerance `limit`.
judge() {
  awk -v d="$1" -v t="$2" 'BEGIN { print (d > t ? "above" : (d < -t ? "below" : "ok")) }'
}

# --- refresh --------------------------------------------------------------------
# A busy machine only ever lowered a count (the harness's main thread then
# takes more of its workers' events per wake-up; the suite's readers get
# fuller reads), never raised it: the highest of the runs is the count of a
# quiet machine, and is what a baseline records.
if [[ "${mode}" == refresh ]]; then
  declare -A fresh=()
  for name in "${only[@]}"; do
    counts=()
    for ((run = 0; run < runs; run++)); do counts+=("$(measure "${name}")"); done
    mapfile -t counts < <(printf '%s\n' "${counts[@]}" | sort -n)
    low="${counts[0]}" high="${counts[$((runs - 1))]}"
    fresh[${name}]="${high}"
    spread="$(percent_change "${high}" "${low}")"
    printf '%-20s %14s  highest of %d runs, %s%% above the lowest\n' "${name}" \
      "$(thousands "${high}")" "${runs}" "${spread#+}"
    if [[ "$(judge "${spread}" 1)" == above ]]; then
      echo "note: ${name} moved by more than 1% between runs: was the machine busy?" \
        "Refresh again on a quiet one."
    fi
  done
  {
    echo "# Instructions executed in user space (valgrind --tool=callgrind) by"
    echo "# each measurement of bench/guard/instruction_guard.sh in the dev"
    echo "# preset's build: name, count, tolerance in percent. Written by"
    echo "#   ${self} refresh"
    echo "# Recorded with: $(toolchain)"
    for name in "${all_names[@]}"; do
      count="${fresh[${name}]:-${baseline[${name}]:-}}"
      [[ -n "${count}" ]] || continue
      echo "${name} ${count} ${tolerance[${name}]:-3}"
    done
  } >"${baselines}.new"
  mv "${baselines}.new" "${baselines}"
  echo "wrote ${baselines}"
  exit 0
fi

# --- check ----------------------------------------------------------------------
# One run each. A count outside its tolerance is measured twice more, and
# judged by the lowest of the three when above (a slower program is slower
# in every run; a busy machine cannot push a count up) and by the highest
# when below (a busy machine can pull one down).
failed=0
recorded="$(sed -n 's/^# Recorded with: //p' "${baselines}")"
echo "instruction guard: ${build}, baselines ${baselines}"
for name in "${only[@]}"; do
  [[ -n "${baseline[${name}]+set}" ]] ||
    die "${name} has no baseline in ${baselines}: run '${self} refresh --only ${name}'"
  base="${baseline[${name}]}" limit="${tolerance[${name}]}"
  count="$(measure "${name}")"
  verdict="$(judge "$(percent_change "${count}" "${base}")" "${limit}")"
  if [[ "${verdict}" != ok ]]; then
    again=("${count}" "$(measure "${name}")" "$(measure "${name}")")
    mapfile -t again < <(printf '%s\n' "${again[@]}" | sort -n)
    if [[ "${verdict}" == above ]]; then count="${again[0]}"; else count="${again[2]}"; fi
  fi
  change="$(percent_change "${count}" "${base}")%"
  verdict="$(judge "${change%\%}" "${limit}")"
  printf '%-20s %14s  baseline %14s  %8s  %s\n' "${name}" "$(thousands "${count}")" \
    "$(thousands "${base}")" "${change}" "${verdict}"
  case "${verdict}" in
    above)
      failed=1
      {
        echo "FAILED: ${name} (${what[${name}]}) executed $(thousands "${count}") instructions,"
        echo "  ${change} against its baseline of $(thousands "${base}") (tolerance ${limit}%)."
        echo "  Reproduce: $(reproduce "${name}")"
        echo "  Profile:   add --profile DIR, then callgrind_annotate DIR/callgrind.out.${name}.PID"
        if [[ "${recorded}" != "$(toolchain)" ]]; then
          echo "  The baselines were recorded with: ${recorded}"
          echo "  This machine has:                 $(toolchain)"
          echo "  If only that changed, refresh: ${self} refresh"
        fi
      } >&2
      ;;
    below)
      echo "note: ${name} now executes ${change#-} fewer instructions than its baseline;" \
        "lower it with '${self} refresh --only ${name}' and say why in the commit."
      ;;
  esac
done
exit "${failed}"
