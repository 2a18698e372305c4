#!/usr/bin/env bash
# What one yeb start costs the contract suite's fault matrices, against a
# bare start of yeb measured in the same run. Prints, in CPU milliseconds
# (user + system, of the processes started; the load of a shared machine
# moves it less than wall time) per start:
#
#   - bare yeb hook-idle on a laid-out data home (three perches, the
#     sentinel set back with a shell builtin before each start, so every
#     start announces): the baseline, ratio 1;
#   - the same starts through each stand-in named (default: a harmless one
#     of each contract matrix and a faulty one that edits the queued
#     block), which is what the matrix pays per start beyond yeb;
#   - whole runs of the contract suite as the matrices run it (fixed seed,
#     30 scenarios, no kills), against the real yeb and against the first
#     stand-in: the run's CPU over the number of yeb starts it made
#     (counted in a separate run through a wrapper that logs each start).
#
#   bench/yeb_start_cost.sh BUILD_BIN_DIR [STARTS] [STAND_IN...]
#
# STAND_IN is a path relative to tests/contract/faults/. Run from the
# project root after a dev build (yeb, yeb_home and yeb_contract).
set -euo pipefail

bin="$(realpath -- "${1:?usage: yeb_start_cost.sh BUILD_BIN_DIR [STARTS] [STAND_IN...]}")"
starts="${2:-100}"
shift $(($# < 2 ? $# : 2))
stand_ins=("$@")
if ((${#stand_ins[@]} == 0)); then
  stand_ins=(stand_ins/harmless_block_line_end.sh unlisted/harmless_open_choices.sh
    stand_ins/dates_swapped.sh)
fi
faults="${PWD}/tests/contract/faults"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT

# cpu_ms COMMAND...: the CPU milliseconds of the children COMMAND started
# (the shell's own loop is counted too, and is the same for every row).
cpu_ms() {
  # This shell's own pid (a command substitution is a shell of its own).
  local stat="/proc/${BASHPID}/stat" before after
  before="$(awk '{ print $14 + $15 + $16 + $17 }' "${stat}")"
  "$@" >/dev/null 2>&1
  after="$(awk '{ print $14 + $15 + $16 + $17 }' "${stat}")"
  # Clock ticks (of /proc) to milliseconds.
  echo $(((after - before) * 1000 / $(getconf CLK_TCK)))
}

# starts_through YEB: STARTS hook-idle starts of YEB on a fresh home.
starts_through() {
  local yeb="$1" home="${work}/home" i
  rm -rf -- "${home}"
  "${bin}/yeb_home" lay "${home}" 1.10.9 3 >/dev/null
  for perch in a-other b-other; do
    mkdir -p -- "${home}/yebery/${perch}"
    printf '{"session_id":"%s"}' "${perch}" >"${home}/yebery/${perch}/info.json"
  done
  printf '{"session_id":"test-session"}' >"${work}/payload"
  for ((i = 0; i < starts; i++)); do
    printf '{"version":"1.10.9"}' >"${home}/last-seen-version.json"
    VOR_HOME="${home}" CLAUDE_PLUGIN_ROOT="${home}" VOR_OVERRIDE_PKG_VERSION=1.10.10 \
      VOR_FAULT_REAL_YEB="${bin}/yeb" VOR_FAULT_YEB_HOME="${bin}/yeb_home" \
      "${yeb}" hook-idle <"${work}/payload"
  done
}

# The contract suite as the matrices run it, against YEB.
suite_run() {
  local tmp="${work}/tmp"
  rm -rf -- "${tmp}"
  mkdir -- "${tmp}"
  TMPDIR="${tmp}" VOR_BIN_EXE_yeb="$1" VOR_FAULT_REAL_YEB="${bin}/yeb" \
    VOR_FAULT_YEB_HOME="${bin}/yeb_home" VOR_CONTRACT_FRESH=0 VOR_CONTRACT_RUNS=30 \
    VOR_CONTRACT_REPEATABLE=1 "${bin}/yeb_contract" --test-threads 2 >/dev/null 2>&1 || true
}

# The number of yeb starts the suite makes against stand-in $1 (0 for yeb).
starts_of_suite() {
  local log="${work}/starts" wrapper="${work}/counting_yeb"
  : >"${log}"
  printf '#!/usr/bin/env bash\necho >>%q\nexec %q "$@"\n' "${log}" "$1" >"${wrapper}"
  chmod +x -- "${wrapper}"
  suite_run "${wrapper}"
  wc -l <"${log}"
}

bare="$(cpu_ms starts_through "${bin}/yeb")"
printf '%-58s %8s %7s\n' "yeb starts (${starts} each, three perches)" "ms/start" ratio
row() { awk -v name="$1" -v ms="$2" -v n="$3" -v base="$4" \
  'BEGIN { printf "%-58s %8.1f %7.2f\n", name, ms / n, (ms / n) / base }'; }
base_ms="$(awk -v ms="${bare}" -v n="${starts}" 'BEGIN { print ms / n }')"
row "bare yeb hook-idle" "${bare}" "${starts}" "${base_ms}"
for stand_in in "${stand_ins[@]}"; do
  row "through ${stand_in}" "$(cpu_ms starts_through "${faults}/${stand_in}")" \
    "${starts}" "${base_ms}"
done
for yeb in "${bin}/yeb" "${faults}/${stand_ins[0]}"; do
  count="$(starts_of_suite "${yeb}")"
  row "yeb_contract run against $(basename "${yeb}") (${count} starts)" \
    "$(cpu_ms suite_run "${yeb}")" "${count}" "${base_ms}"
done
