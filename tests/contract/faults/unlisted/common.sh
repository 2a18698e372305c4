# Sourced by the stand-ins of this folder. On top of the contract suite's
# stand-in helpers: semantic-version precedence, the payload, the perches,
# and running the real yeb on a changed view of the sandbox.
# shellcheck shell=bash disable=SC2034 source-path=SCRIPTDIR
# shellcheck source=../stand_ins/common.sh
# (The folder by parameter expansion: see ../stand_ins/common.sh.)
source "${BASH_SOURCE[0]%/*}/../stand_ins/common.sh"

# SemVer 2.0.0, whole text.
semver_pattern='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-((0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)(\.(0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*))*))?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$'

is_semver() { [[ "$1" =~ ${semver_pattern} ]]; }

# The pre-release of a version (without its hyphen), or nothing.
pre_release_of() {
  local version="${1%%+*}"
  [[ "${version}" == *-* ]] || return 0
  printf '%s' "${version#*-}"
}

# compare_numbers A B: -1, 0 or 1, for digit strings of any length.
compare_numbers() {
  local a="$1" b="$2" LC_ALL=C
  a="${a#"${a%%[!0]*}"}"
  b="${b#"${b%%[!0]*}"}"
  if ((${#a} != ${#b})); then
    ((${#a} < ${#b})) && echo -1 || echo 1
  elif [[ "${a}" == "${b}" ]]; then
    echo 0
  elif [[ "${a}" < "${b}" ]]; then
    echo -1
  else
    echo 1
  fi
}

# compare_identifier A B: one pre-release identifier against another.
compare_identifier() {
  local a="$1" b="$2" LC_ALL=C
  if [[ "${a}" =~ ^[0-9]+$ && "${b}" =~ ^[0-9]+$ ]]; then
    compare_numbers "${a}" "${b}"
  elif [[ "${a}" =~ ^[0-9]+$ ]]; then
    echo -1
  elif [[ "${b}" =~ ^[0-9]+$ ]]; then
    echo 1
  elif [[ "${a}" == "${b}" ]]; then
    echo 0
  elif [[ "${a}" < "${b}" ]]; then
    echo -1
  else
    echo 1
  fi
}

# compare_cores A B: MAJOR.MINOR.PATCH of two versions.
compare_cores() {
  local a b i c
  IFS=. read -r -a a <<<"$(core_of "$1")"
  IFS=. read -r -a b <<<"$(core_of "$2")"
  for i in 0 1 2; do
    c="$(compare_numbers "${a[i]}" "${b[i]}")"
    [[ "${c}" == 0 ]] || { echo "${c}"; return; }
  done
  echo 0
}

# semver_compare A B: -1, 0 or 1 by SemVer 2.0.0 precedence (build metadata
# ignored). Both must be versions.
semver_compare() {
  local c pa pb a b i
  c="$(compare_cores "$1" "$2")"
  [[ "${c}" == 0 ]] || { echo "${c}"; return; }
  pa="$(pre_release_of "$1")"
  pb="$(pre_release_of "$2")"
  if [[ -z "${pa}" || -z "${pb}" ]]; then
    if [[ -z "${pa}" && -z "${pb}" ]]; then echo 0
    elif [[ -z "${pa}" ]]; then echo 1
    else echo -1
    fi
    return
  fi
  IFS=. read -r -a a <<<"${pa}"
  IFS=. read -r -a b <<<"${pb}"
  for ((i = 0; i < ${#a[@]} && i < ${#b[@]}; i++)); do
    c="$(compare_identifier "${a[i]}" "${b[i]}")"
    [[ "${c}" == 0 ]] || { echo "${c}"; return; }
  done
  compare_numbers "${#a[@]}" "${#b[@]}"
}

# Standard input, kept so that the real yeb can get it later: up to its end,
# or up to two seconds without a byte, since a host may keep its end of the
# pipe open after the payload; up to a NUL byte, which no text holds. Read
# in blocks: bash's read takes a pipe byte by byte, over a second a MiB.
payload=""
read_payload() {
  payload="$(
    perl -e '
      binmode STDIN;
      binmode STDOUT;
      my $ready = "";
      vec($ready, fileno(STDIN), 1) = 1;
      while (select(my $seen = $ready, undef, undef, 2)) {
        last unless sysread(STDIN, my $chunk, 65536);
        my $nul = index($chunk, "\0");
        if ($nul >= 0) { print substr($chunk, 0, $nul); last }
        print $chunk;
      }'
    printf x
  )"
  payload="${payload%x}"
}

# run_real_with_payload TEXT ARGS...: the real yeb, TEXT on its input.
run_real_with_payload() {
  local text="$1"
  shift
  run_real "$@" < <(printf '%s' "${text}")
}

# The string value of member $1 in the JSON object text $2, when it is
# written plainly (no escapes in it); nothing otherwise. A text past 64 KiB
# (a host's payload with a long message) is first cut to its last such
# member by grep, which reads it in one pass; sed's match with a group
# goes back over a long line again and again.
json_string_member() {
  local member="\"$1\"[[:space:]]*:[[:space:]]*\"[^\"\\]*\""
  if ((${#2} > 65536)); then
    printf '%s' "$2" | tr '\n\r\t' '   ' | { grep -o -- "${member}" || true; } |
      tail -n 1 | sed -n "s/^\"$1\"[[:space:]]*:[[:space:]]*\"\\(.*\\)\"\$/\\1/p"
    return 0
  fi
  printf '%s' "$2" | tr '\n\r\t' '   ' |
    sed -n "s/.*\"$1\"[[:space:]]*:[[:space:]]*\"\\([^\"\\\\]*\\)\".*/\\1/p" | head -n 1
}

# The payload with its session_id set to $1 (added when it has none).
payload_with_session() {
  if [[ "${payload}" == *'"session_id"'* ]]; then
    printf '%s' "${payload}" |
      sed "s/\"session_id\"[[:space:]]*:[[:space:]]*\"[^\"]*\"/\"session_id\":\"$1\"/"
  elif [[ "${payload}" =~ ^[[:space:]]*\{[[:space:]]*\}[[:space:]]*$ ]]; then
    printf '{"session_id":"%s"}' "$1"
  else
    printf '%s' "${payload}" | sed "0,/{/s//{\"session_id\":\"$1\",/"
  fi
}

# The perch folders, in name order, one a line.
perch_folders() {
  local perch
  for perch in "${home}"/yebery/*/; do
    [[ -d "${perch}" ]] && printf '%s\n' "${perch%/}"
  done
  return 0
}

# The session a perch's info.json records, or nothing.
perch_session() {
  [[ -f "$1/info.json" ]] || return 0
  json_string_member session_id "$(cat -- "$1/info.json")"
}

# Serializes the stand-ins of one sandbox that change files the real yeb
# reads (runs fired at once would otherwise undo each other's changes).
# The lock is taken on the perches' folder or on the data home's parent,
# never on the data home itself, which the real yeb locks.
lock_sandbox() {
  local target="${home}/yebery"
  [[ -d "${target}" ]] || target="$(dirname -- "${home}")"
  exec 9<"${target}"
  flock 9
}

# run_real_believing RECORD ARGS...: runs the real yeb as if the sentinel
# held RECORD, which is how a yeb that misreads the record behaves. When the
# real yeb leaves RECORD as it was (a guard stopped it, or RECORD is equal),
# the original record is put back. When it announced, the old version shown
# in the block is the one the sentinel really held.
run_real_believing() {
  local believed="$1" original had=false shown
  shift
  lock_sandbox
  if [[ -f "${sentinel}" ]]; then
    had=true
    original="$(cat -- "${sentinel}"; printf x)"
    original="${original%x}"
  fi
  shown="$(recorded_version)"
  printf '%s' "${believed}" >"${sentinel}"
  run_real "$@"
  if [[ "$(sentinel_text; printf x)" == "${believed}x" ]]; then
    if ${had}; then printf '%s' "${original}" >"${sentinel}"; else rm -f -- "${sentinel}"; fi
  fi
  local believed_version
  believed_version="$(json_string_member version "${believed}")"
  if [[ -n "${believed_version}" && -n "${shown}" && "${believed_version}" != "${shown}" ]]; then
    replace_in_bodies "<old>${believed_version}</old>" "<old>${shown}</old>" \
      "from ${believed_version} (" "from ${shown} ("
  fi
}

# text_before A B: whether text A sorts before text B byte by byte.
text_before() {
  local LC_ALL=C
  [[ "$1" < "$2" ]]
}

# Ends the process the way a crashed native program ends: by a signal.
die_by_signal() {
  ulimit -c 0
  kill -s "$1" $$
}

# Whether the payload asks for silence: "stop_hook_active" is true.
payload_stop_hook_active() {
  printf '%s' "${payload}" | tr '\n\r\t' '   ' | grep -q '"stop_hook_active"[[:space:]]*:[[:space:]]*true'
}

# The perch folder whose info.json records session $1 (the first in name
# order), or nothing.
perch_of_session() {
  local perch
  [[ -n "$1" ]] || return 0
  while IFS= read -r perch; do
    if [[ "$(perch_session "${perch}")" == "$1" ]]; then
      printf '%s' "${perch}"
      return 0
    fi
  done < <(perch_folders)
}

# Whether a hook-idle run with this payload gets as far as the sentinel:
# no guard holds and a perch records the payload's session.
reaches_sentinel() {
  [[ "${YEB_ECHO_COMMUNE:-}" != 1 ]] && ! payload_stop_hook_active &&
    [[ -n "$(perch_of_session "$(json_string_member session_id "${payload}")")" ]]
}

# The version-change rows in all perches together.
total_rows() {
  local perch spools=() counts=() count total=0
  while IFS= read -r perch; do
    # No file with bytes in it, no rows (see perches_with_message).
    [[ -f "${perch}/spool.db" && -s "${perch}/spool.db" ]] || continue
    spools+=("${perch}/spool.db")
  done < <(perch_folders)
  if ((${#spools[@]} > 0)); then
    mapfile -t counts < <("${yeb_home}" spool counts "${spools[@]}" 2>/dev/null || true)
  fi
  for count in "${counts[@]}"; do
    total=$((total + count))
  done
  echo "${total}"
}

# The line number of the first changelog heading "## [$1]", or nothing.
heading_line() {
  [[ -f "${changelog}" ]] || return 0
  grep -n -F -- "## [$1]" "${changelog}" | head -n 1 | cut -d: -f1 || true
}
