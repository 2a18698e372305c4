#!/usr/bin/env bash
# yeb where the disk or the file system fails it, provoked from outside:
# writing the sentinel fails after its temporary file was made (the file
# size limit, with SIGXFSZ ignored so the write fails instead of killing
# yeb; or a write made to fail with "no space"), and a file that opens but
# cannot be read. Each row: how yeb ends, the line it prints, and that the
# old sentinel and the spool are left as they must be, with nothing stray.
#
#   error_paths.sh YEB YEB_HOME
#
# YEB_HOME is the data-home fixture's program, which lays out the home.
#
# Exit status 0 when every row holds, 1 when one does not, 77 (skipped)
# when strace is missing.
set -euo pipefail

if ! command -v strace >/dev/null; then
  echo "error_paths: strace is needed; skipped"
  exit 77
fi

# shellcheck disable=SC2034 # read by sandbox.sh
yeb="$(realpath -- "$1")"
# shellcheck disable=SC2034 # read by sandbox.sh
yeb_home="$(realpath -- "$2")"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0

# shellcheck source-path=SCRIPTDIR source=sandbox.sh disable=SC1091
source "$(dirname -- "${BASH_SOURCE[0]}")/sandbox.sh"

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# expect ROW PREFIX STATUS STDERR_FRAGMENT: the exit status, no standard
# output, and exactly one line on standard error holding the fragment.
expect() {
  local row="$1" prefix="$2" status="$3" fragment="$4" got lines
  got="$(cat -- "${prefix}.status")"
  [[ "${got}" == "${status}" ]] || problem "${row}: exit status ${got}, expected ${status}"
  [[ ! -s "${prefix}.out" ]] || problem "${row}: standard output: $(cat -- "${prefix}.out")"
  lines="$(wc -l <"${prefix}.err")"
  ((lines == 1)) || problem "${row}: ${lines} lines on standard error, expected 1: $(cat -- "${prefix}.err")"
  grep -qF -- "${fragment}" "${prefix}.err" ||
    problem "${row}: standard error lacks \"${fragment}\": $(cat -- "${prefix}.err")"
}

# expect_home ROW HOME SENTINEL ROWS: the sentinel's bytes ("(none)" for no
# file), the version-change rows, and nothing stray in the data home.
expect_home() {
  local row="$1" home="$2" sentinel="$3" rows="$4" got left
  got="$(cat -- "${home}/last-seen-version.json" 2>/dev/null || echo '(none)')"
  [[ "${got}" == "${sentinel}" ]] || problem "${row}: sentinel ${got}, expected ${sentinel}"
  got="$(version_change_rows "${home}")"
  [[ "${got}" == "${rows}" ]] || problem "${row}: ${got} version-change rows, expected ${rows}"
  left="$(leftovers "${home}")"
  [[ -z "${left}" ]] || problem "${row}: left behind: ${left}"
}

# call_ordinal HOME CALL NAME_ERE YEB_ARGS...: the position, among all
# CALL calls of an undisturbed run on a copy of HOME (standard input from
# the caller), of the first one on the file of the data home whose name
# matches NAME_ERE. Counted, not assumed: a sanitizer's runtime makes calls
# of its own.
call_ordinal() {
  local home="$1" call="$2" name="$3" copy fd
  shift 3
  copy="$(mktemp -d -p "${work}")"
  cp -a -- "${home}/." "${copy}"
  run_yeb "${copy}" "${copy}" strace -qq -o "${copy}.trace" -e "trace=openat,${call}" -- "$@"
  fd="$(sed -nE "s|^openat\(AT_FDCWD, \"${copy}/${name}\", .*\) = ([0-9]+)$|\1|p" \
    "${copy}.trace" | head -1)"
  [[ -n "${fd}" ]] || return 1
  OPENED="^openat[(]AT_FDCWD, \"${copy}/${name}\"," awk -v call="${call}(" -v fd="${fd}" '
    index($0, call) == 1 { calls++ }
    $0 ~ ENVIRON["OPENED"] { opened = 1 }
    opened && index($0, call fd ",") == 1 { print calls; exit }
  ' "${copy}.trace"
}

old='{"version":"1.10.9"}'

# --- Writing the sentinel fails once its temporary file exists.
# version-remind: reported, exit 1, the old record kept.
home="$(make_home)"
run_yeb "${home}" "${work}/remind_fsize" bash -c 'ulimit -f 0; trap "" XFSZ; exec "$@"' _ -- \
  version-remind 1.10.5
expect remind_file_too_large "${work}/remind_fsize" 1 "File too large"
expect_home remind_file_too_large "${home}" "${old}" 0

home="$(make_home)"
if ! ordinal="$(call_ordinal "${home}" write '\.last-seen-version\.json\.tmp-[0-9-]+' \
  version-remind 1.10.5 </dev/null)" || [[ -z "${ordinal}" ]]; then
  problem "remind_disk_full: an undisturbed version-remind never writes a temporary file"
else
  run_yeb "${home}" "${work}/remind_enospc" strace -qq -o /dev/null -e trace=write \
    -e "inject=write:error=ENOSPC:when=${ordinal}" -- version-remind 1.10.5 </dev/null
  expect remind_disk_full "${work}/remind_enospc" 1 "No space left on device"
  expect_home remind_disk_full "${home}" "${old}" 0
fi

# hook-idle over an upgrade: nothing queued, the old record kept, so a
# later run announces.
home="$(make_home)"
run_yeb "${home}" "${work}/hook_fsize" bash -c 'ulimit -f 0; trap "" XFSZ; exec "$@"' _ -- \
  hook-idle < <(payload)
expect hook_idle_file_too_large "${work}/hook_fsize" 0 "File too large"
expect_home hook_idle_file_too_large "${home}" "${old}" 0
run_yeb "${home}" "${work}/hook_after" -- hook-idle < <(payload)
expect_home hook_idle_file_too_large_then_announced "${home}" '{"version":"1.10.10"}' 1

# hook-idle over a first install: reported, and still no sentinel.
home="$(make_home)"
rm -- "${home}/last-seen-version.json"
run_yeb "${home}" "${work}/first_fsize" bash -c 'ulimit -f 0; trap "" XFSZ; exec "$@"' _ -- \
  hook-idle < <(payload)
expect first_install_file_too_large "${work}/first_fsize" 0 "File too large"
expect_home first_install_file_too_large "${home}" '(none)' 0

# --- A changelog that opens but cannot be read: every read from the first
# one of it fails, so retrying would never end. One warning naming the
# file and the error; the upgrade is announced all the same.
home="$(make_home)"
if ! ordinal="$(call_ordinal "${home}" read 'CHANGELOG\.md' hook-idle < <(payload))" ||
  [[ -z "${ordinal}" ]]; then
  problem "changelog_read_fails: an undisturbed run never reads CHANGELOG.md"
else
  run_yeb "${home}" "${work}/changelog_eio" strace -qq -o /dev/null -e trace=read \
    -e "inject=read:error=EIO:when=${ordinal}+" -- hook-idle < <(payload)
  expect changelog_read_fails "${work}/changelog_eio" 0 \
    "cannot read ${home}/CHANGELOG.md: Input/output error"
  expect_home changelog_read_fails "${home}" '{"version":"1.10.10"}' 1
fi

if ((problems)); then
  echo "${problems} problem(s)"
  exit 1
fi
echo "error paths: all rows hold"
