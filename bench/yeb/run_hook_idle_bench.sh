#!/usr/bin/env bash
# Times `yeb hook-idle` against its two floors with hyperfine, in one run:
# the silent paths against yeb_noop_floor, the announcing path against
# yeb_enqueue_floor. Every run of the announcing path, and of its floor,
# starts from a fresh spool and an older sentinel that was just written, as
# the first idle after an upgrade does.
#
#   bench/yeb/run_hook_idle_bench.sh [BIN_DIR] [RESULTS_DIR]
#
# BIN_DIR holds yeb, the floors and yeb_home, the data-home fixture's
# program that lays out the homes (default: build-bench/bin); the markdown
# tables land in RESULTS_DIR (default: a temporary folder, printed).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$(cd "${1:-${root}/build-bench/bin}" && pwd)"
results="${2:-$(mktemp -d)}"
mkdir -p "${results}"
for program in yeb yeb_noop_floor yeb_enqueue_floor yeb_home; do
  [[ -x "${bin}/${program}" ]] || { echo "missing ${bin}/${program}" >&2; exit 1; }
done

sandbox="$(mktemp -d)"
trap 'rm -rf "${sandbox}"' EXIT

silent="${sandbox}/silent"
announce="${sandbox}/announce"
floor="${sandbox}/floor"
"${bin}/yeb_home" lay "${silent}" 1.10.10
"${bin}/yeb_home" lay "${announce}" 1.10.9
mkdir -p "${floor}/yebery/test-yeb"

printf '%s' '{"session_id":"test-session"}' > "${sandbox}/payload.json"
printf '%s' '{"session_id":"test-session","stop_hook_active":true}' > "${sandbox}/stop.json"
printf '%s' '{"session_id":"nobody"}' > "${sandbox}/nobody.json"

export VOR_HOME="${silent}" CLAUDE_PLUGIN_ROOT="${silent}" HOME="${silent}"
export VOR_OVERRIDE_PKG_VERSION=1.10.10
unset YEB_ECHO_COMMUNE YEB_SESSION_ID

# The shell only redirects standard input; hyperfine subtracts its start-up.
hyperfine --warmup 30 --runs 300 \
  --export-markdown "${results}/silent.md" --export-json "${results}/silent.json" \
  -n "noop floor" "${bin}/yeb_noop_floor < ${sandbox}/payload.json" \
  -n "echo-commune guard" "YEB_ECHO_COMMUNE=1 ${bin}/yeb hook-idle < ${sandbox}/payload.json" \
  -n "stop_hook_active" "${bin}/yeb hook-idle < ${sandbox}/stop.json" \
  -n "no perch matches" "${bin}/yeb hook-idle < ${sandbox}/nobody.json" \
  -n "sentinel equal" "${bin}/yeb hook-idle < ${sandbox}/payload.json"

hyperfine --warmup 10 --runs 150 \
  --export-markdown "${results}/announce.md" --export-json "${results}/announce.json" \
  -n "enqueue floor" \
  -p "rm -f ${floor}/yebery/test-yeb/spool.db; printf '{\"version\":\"1.10.9\"}' > ${floor}/last-seen-version.json" \
  "${bin}/yeb_enqueue_floor ${floor}/yebery/test-yeb/spool.db ${floor}/last-seen-version.json" \
  -n "announcing" \
  -p "rm -f ${announce}/yebery/test-yeb/spool.db; printf '{\"version\":\"1.10.9\"}' > ${announce}/last-seen-version.json" \
  "VOR_HOME=${announce} CLAUDE_PLUGIN_ROOT=${announce} ${bin}/yeb hook-idle < ${sandbox}/payload.json"

# The announcing runs really queued and recorded.
[[ "$(cat "${announce}/last-seen-version.json")" == '{"version":"1.10.10"}' ]]
[[ -s "${announce}/yebery/test-yeb/spool.db" ]]
# Medians resist the noise of a shared machine better than means; each
# row's ratio is against the first command (the floor) of its table.
python3 - "${results}/silent.json" "${results}/announce.json" <<'PY'
import json, statistics, sys
print("| Command | Median [ms] | Mean [ms] | Median ratio to floor |")
print("|:---|---:|---:|---:|")
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    floor = statistics.median(results[0]["times"])
    for r in results:
        median = statistics.median(r["times"])
        print(f"| {r['command']} | {median*1e3:.2f} | {r['mean']*1e3:.2f} | "
              f"{median/floor:.2f} |")
PY
echo "tables: ${results}/silent.md ${results}/announce.md"
