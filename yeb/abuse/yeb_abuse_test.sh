#!/usr/bin/env bash
# yeb hook-idle under abuse: a 100 MB payload, a binary payload, a spool.db
# that is not a database or is a FIFO, a perch folder it may not write, a
# sentinel it may not read or that is a folder, a write past the file size
# limit, and two and ten runs at once on one perch. Every run must
# exit 0 within its time limit, print nothing on standard output, and say
# what went wrong in exactly one line on standard error (none when nothing
# did). A message that could not be queued is not lost: the sentinel stays
# behind, so the first run after the repair queues it, once. Concurrent runs
# over one upgrade queue exactly one version-change row and leave a whole
# sentinel.
#
#   yeb_abuse_test.sh YEB YEB_HOME
#
# YEB_HOME is the data-home fixture's program: it lays out the homes and
# counts the spools' rows.
set -euo pipefail

yeb="$(realpath -- "$1")"
yeb_home="$(realpath -- "$2")"
work="$(mktemp -d)"
trap 'chmod -R u+w -- "${work}" 2>/dev/null || true; rm -rf -- "${work}"' EXIT
problems=0
# Far more than any run needs, so a hang shows as a failure, not a stall.
limit=60

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# A sandbox like the suite's: perch test-yeb for session test-session, the
# six-entry changelog, and the sentinel recording 1.10.9 (an upgrade to
# announce). Prints its path.
make_home() {
  local home
  home="$(mktemp -d -p "${work}")"
  "${yeb_home}" lay "${home}" 1.10.9 6
  printf '%s\n' "${home}"
}

# hook_idle HOME OUT_PREFIX [COMMAND WORDS IN FRONT OF yeb...]: runs yeb with
# the sandbox environment of HOME, standard input from the caller; leaves
# OUT_PREFIX.status, .out and .err.
hook_idle() {
  local home="$1" prefix="$2"
  shift 2
  set +e
  env -u YEB_ECHO_COMMUNE -u YEB_SESSION_ID -u YEB_HANDOFF_CHILD -u YEB_SKIP_RESUME \
    VOR_HOME="${home}" CLAUDE_PLUGIN_ROOT="${home}" HOME="${home}" USERPROFILE="${home}" \
    VOR_OVERRIDE_PKG_VERSION=1.10.10 VOR_TRAMPOLINE_GUARD=1 \
    timeout --kill-after=5 "${limit}" "$@" "${yeb}" hook-idle \
    >"${prefix}.out" 2>"${prefix}.err"
  echo "$?" >"${prefix}.status"
  set -e
}

# The version-change rows of the perch's spool; "none" when there is no
# spool, "unreadable" when it cannot be read.
rows() {
  local spool="$1/yebery/test-yeb/spool.db"
  [[ -e "${spool}" ]] || { echo none; return; }
  "${yeb_home}" spool count "${spool}" 2>/dev/null || echo unreadable
}
sentinel() { cat -- "$1/last-seen-version.json" 2>/dev/null || echo '(none)'; }

# expect_run NAME PREFIX STDERR_FRAGMENT: exit 0, no stdout, and one stderr
# line holding the fragment (an empty fragment: no stderr at all).
expect_run() {
  local name="$1" prefix="$2" fragment="$3" status lines
  status="$(cat -- "${prefix}.status")"
  case "${status}" in
    0) ;;
    124 | 137) problem "${name}: yeb did not end within ${limit}s" ;;
    *) problem "${name}: exit status ${status}$( ((status > 128)) && echo " (signal $((status - 128)))")" ;;
  esac
  [[ ! -s "${prefix}.out" ]] || problem "${name}: printed on stdout: $(head -c 200 -- "${prefix}.out")"
  lines="$(wc -l <"${prefix}.err")"
  if [[ -z "${fragment}" ]]; then
    [[ ! -s "${prefix}.err" ]] || problem "${name}: unexpected stderr: $(cat -- "${prefix}.err")"
  elif [[ "${lines}" != 1 ]] || [[ "$(tail -c 1 -- "${prefix}.err" | od -An -c | tr -d ' ')" != '\n' ]]; then
    problem "${name}: expected one line on stderr, got ${lines}: $(cat -- "${prefix}.err")"
  elif ! grep -qF -- "${fragment}" "${prefix}.err"; then
    problem "${name}: stderr lacks '${fragment}': $(cat -- "${prefix}.err")"
  else
    echo "     ${name}: $(cat -- "${prefix}.err")"
  fi
}

# expect_state NAME HOME ROWS SENTINEL: the spool's version-change rows and
# the sentinel, and no temporary file of yeb's left in the data home.
expect_state() {
  local name="$1" home="$2" want_rows="$3" want_sentinel="$4" leftovers
  [[ "$(rows "${home}")" == "${want_rows}" ]] || problem "${name}: $(rows "${home}") version-change rows, expected ${want_rows}"
  [[ "$(sentinel "${home}")" == "${want_sentinel}" ]] || problem "${name}: sentinel is $(sentinel "${home}"), expected ${want_sentinel}"
  leftovers="$(find "${home}" -name '.*.tmp-*' -print)"
  [[ -z "${leftovers}" ]] || problem "${name}: temporary files left: ${leftovers}"
}

payload='{"session_id":"test-session"}'
old='{"version":"1.10.9"}'
new='{"version":"1.10.10"}'

# After a failed attempt the message is still owed: a run on the repaired
# sandbox queues it once and records the new version.
expect_retry_queues_once() {
  local name="$1" home="$2"
  hook_idle "${home}" "${home}/retry" <<<"${payload}"
  expect_run "${name} (retry)" "${home}/retry" ""
  expect_state "${name} (retry)" "${home}" 1 "${new}"
}

report() {
  local name="$1" before="$2"
  ((problems > before)) || echo "ok   ${name}"
}

# --- 100 MB on standard input: refused past the limit, quickly, and the
# writer is left with a closed pipe rather than a reader that waits.
before=${problems}
home="$(make_home)"
start=${SECONDS}
{ printf '{"session_id":"test-session","pad":"'; head -c 100M /dev/zero | tr '\0' x; printf '"}'; } |
  hook_idle "${home}" "${home}/big" || true
expect_run huge_payload "${home}/big" "payload larger than"
expect_state huge_payload "${home}" none "${old}"
((SECONDS - start < 30)) || problem "huge_payload: took $((SECONDS - start))s"
report huge_payload_is_refused "${before}"

# --- A binary payload, and JSON whose session is not UTF-8.
before=${problems}
home="$(make_home)"
for i in $(seq 0 255); do printf '%b' "\\0$(printf '%03o' "${i}")"; done >"${home}/binary"
hook_idle "${home}" "${home}/binary_run" <"${home}/binary"
expect_run binary_payload "${home}/binary_run" "payload is not JSON"
printf '{"session_id":"test-\xff\xfe-session"}' >"${home}/bad_utf8"
hook_idle "${home}" "${home}/bad_utf8_run" <"${home}/bad_utf8"
expect_run invalid_utf8_payload "${home}/bad_utf8_run" "payload is not JSON"
expect_state binary_payload "${home}" none "${old}"
report binary_payloads_are_refused "${before}"

# --- spool.db that is not a database: nothing queued, the sentinel stays.
before=${problems}
home="$(make_home)"
spool="${home}/yebery/test-yeb/spool.db"
head -c 8192 /dev/zero | tr '\0' 'J' >"${spool}"
cp -- "${spool}" "${home}/garbage"
hook_idle "${home}" "${home}/garbage_run" <<<"${payload}"
expect_run spool_not_a_database "${home}/garbage_run" "not a database"
[[ "$(sentinel "${home}")" == "${old}" ]] || problem "spool_not_a_database: sentinel moved on: $(sentinel "${home}")"
cmp -s -- "${spool}" "${home}/garbage" || problem "spool_not_a_database: the file was changed"
rm -- "${spool}"
expect_retry_queues_once spool_not_a_database "${home}"
report spool_not_a_database_keeps_the_message_owed "${before}"

# --- spool.db that is a FIFO: no hang on it, nothing pretended queued.
before=${problems}
home="$(make_home)"
mkfifo -- "${home}/yebery/test-yeb/spool.db"
hook_idle "${home}" "${home}/fifo_run" <<<"${payload}"
expect_run spool_is_a_fifo "${home}/fifo_run" "spool"
[[ "$(sentinel "${home}")" == "${old}" ]] || problem "spool_is_a_fifo: sentinel moved on: $(sentinel "${home}")"
rm -- "${home}/yebery/test-yeb/spool.db"
expect_retry_queues_once spool_is_a_fifo "${home}"
report spool_fifo_keeps_the_message_owed "${before}"

# --- A perch folder yeb may not write. The tests run as root, whom file
# modes do not stop, so yeb runs without the capabilities that override
# them (setpriv); where that cannot be done the check is skipped.
before=${problems}
home="$(make_home)"
perch="${home}/yebery/test-yeb"
chmod 555 -- "${perch}"
drop=(setpriv --inh-caps=-all "--bounding-set=-dac_override,-dac_read_search,-fowner" --)
# shellcheck disable=SC2016 # $1 is the inner shell's.
if ! command -v setpriv >/dev/null || "${drop[@]}" sh -c ': >"$1/probe"' sh "${perch}" 2>/dev/null; then
  rm -f -- "${perch}/probe"
  echo "skip read_only_perch: cannot run yeb without the power to write a read-only folder"
else
  hook_idle "${home}" "${home}/read_only_run" "${drop[@]}" <<<"${payload}"
  expect_run read_only_perch "${home}/read_only_run" "spool"
  [[ "$(sentinel "${home}")" == "${old}" ]] || problem "read_only_perch: sentinel moved on: $(sentinel "${home}")"
  [[ ! -e "${perch}/spool.db" ]] || problem "read_only_perch: a spool appeared"
  chmod 755 -- "${perch}"
  expect_retry_queues_once read_only_perch "${home}"
  report read_only_perch_keeps_the_message_owed "${before}"
fi
chmod -R u+w -- "${perch}"

# --- A sentinel yeb may not read (as in the read-only perch above, yeb
# runs without the capabilities that override file modes): what it records
# is unknown, so it stays, one line says so, and nothing is announced.
before=${problems}
home="$(make_home)"
chmod 000 -- "${home}/last-seen-version.json"
# shellcheck disable=SC2016 # $1 is the inner shell's.
if ! command -v setpriv >/dev/null || "${drop[@]}" sh -c 'cat -- "$1"' sh "${home}/last-seen-version.json" >/dev/null 2>&1; then
  echo "skip unreadable_sentinel: cannot run yeb without the power to read a mode-000 file"
else
  hook_idle "${home}" "${home}/eacces_run" "${drop[@]}" <<<"${payload}"
  expect_run unreadable_sentinel "${home}/eacces_run" "Permission denied"
  chmod 644 -- "${home}/last-seen-version.json"
  expect_state unreadable_sentinel "${home}" none "${old}"
  expect_retry_queues_once unreadable_sentinel "${home}"
  report unreadable_sentinel_keeps_the_news "${before}"
fi

# --- A write past the file size limit, SIGXFSZ left at its default: the
# write fails with EFBIG and takes the error path instead of killing yeb.
before=${problems}
home="$(make_home)"
if grep -q '^SigIgn:' /proc/self/status &&
  (( (0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status) >> 24) & 1 )); then
  echo "skip file_size_limit: SIGXFSZ is ignored from the start here"
else
  # The limit reaches yeb's own files only: its output goes through a pipe
  # to a writer without the limit.
  hook_idle "${home}" "${home}/fsize_run" \
    bash -c 'set -o pipefail; (ulimit -f 0; exec "$@") 2>&1 | cat >&2' _ <<<"${payload}"
  expect_run file_size_limit "${home}/fsize_run" "File too large"
  expect_state file_size_limit "${home}" none "${old}"
  expect_retry_queues_once file_size_limit "${home}"
  report file_size_limit_keeps_the_news "${before}"
fi

# --- A sentinel that is a folder: reported, left alone, no stray files.
before=${problems}
home="$(make_home)"
rm -- "${home}/last-seen-version.json"
mkdir -- "${home}/last-seen-version.json"
hook_idle "${home}" "${home}/folder_run" <<<"${payload}"
expect_run sentinel_is_a_folder "${home}/folder_run" "last-seen-version.json"
[[ -d "${home}/last-seen-version.json" ]] || problem "sentinel_is_a_folder: the folder is gone"
expect_state sentinel_is_a_folder "${home}" none '(none)'
report sentinel_folder_is_reported "${before}"

# --- Runs at once on one perch, over one upgrade, several rounds each.
for runs in 2 10; do
  before=${problems}
  for round in 1 2 3 4 5; do
    home="$(make_home)"
    printf '%s' "${payload}" >"${home}/payload"
    pids=()
    for i in $(seq 1 "${runs}"); do
      hook_idle "${home}" "${home}/run${i}" <"${home}/payload" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "${pid}"; done
    for i in $(seq 1 "${runs}"); do
      expect_run "concurrent_${runs} round ${round} run ${i}" "${home}/run${i}" ""
    done
    expect_state "concurrent_${runs} round ${round}" "${home}" 1 "${new}"
  done
  report "concurrent_${runs}_runs_queue_one_message" "${before}"
done

echo "yeb_abuse: ${problems} problem(s)"
((problems == 0))
