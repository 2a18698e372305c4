# Sourced by every stand-in of the contract suite. On top of the suite's
# own stand-in helpers (the real yeb, the sandbox, spool edits, the perches
# with a message), the versions and the changelog of the run; it defines no
# function of the file it sources again.
# shellcheck shell=bash disable=SC2034 source-path=SCRIPTDIR
# shellcheck source=../../../faults/stand_ins/common.sh
# The folder by parameter expansion, not dirname: a stand-in starts once per
# yeb run, and every program it starts costs that run a fork and an exec.
source "${BASH_SOURCE[0]%/*}/../../../faults/stand_ins/common.sh"

running="${VOR_OVERRIDE_PKG_VERSION:-}"
changelog="${CLAUDE_PLUGIN_ROOT:-${home}}/CHANGELOG.md"

# The version the sentinel records, or nothing.
recorded_version() {
  sentinel_text | sed -n 's/.*"version" *: *"\([^"]*\)".*/\1/p'
}

# The record of the running version, as yeb writes it.
write_running_record() {
  printf '{"version":"%s"}' "${running}" >"${sentinel}"
}

# MAJOR.MINOR.PATCH of a version, pre-release and build metadata cut off.
core_of() {
  local version="${1%%+*}"
  printf '%s' "${version%%-*}"
}

# The number of release headings matching the extended regular expression
# $3, from the heading of version $1 down to, not including, that of $2.
headings_between() {
  [[ -f "${changelog}" ]] || { echo 0; return; }
  awk -v new="## [$1]" -v old="## [$2]" -v pattern="$3" '
    index($0, old) == 1 { exit }
    index($0, new) == 1 { inside = 1 }
    inside && $0 ~ pattern { count++ }
    END { print count + 0 }' "${changelog}"
}

# The step count of every queued block becomes $1 (at least 1).
set_step_count() {
  local steps=$(($1 < 1 ? 1 : $1)) perch shown
  while IFS= read -r perch; do
    shown="$("${yeb_home}" spool body "${perch}/spool.db" |
      sed -n 's/.*<step_count>\([0-9]*\)<\/step_count>.*/\1/p;T;q')"
    [[ -n "${shown}" && "${shown}" != "${steps}" ]] || continue
    "${yeb_home}" spool replace "${perch}/spool.db" \
      "<step_count>${shown}</step_count>" "<step_count>${steps}</step_count>" \
      ", ${shown} release step(s)" ", ${steps} release step(s)"
  done < <(perches_with_message)
}

# Every queued block becomes what the extended sed script $1 makes of it:
# for faults in the block's sentences rather than in one exact piece.
edit_bodies() {
  local perch body edited
  while IFS= read -r perch; do
    body="$("${yeb_home}" spool body "${perch}/spool.db")"
    edited="$(sed -E -e "$1" <<<"${body}")"
    [[ -n "${body}" && "${edited}" != "${body}" ]] || continue
    "${yeb_home}" spool replace "${perch}/spool.db" "${body}" "${edited}"
  done < <(perches_with_message)
}

# Copies standard input up to the end of the JSON object or array it starts
# with (or to the end of input), as yeb reads its payload: a host may keep
# its end of the pipe open after the payload. With $1, only the first $1
# bytes of it.
payload_to_its_end() {
  perl -e '
    binmode STDIN;
    binmode STDOUT;
    my ($limit, $text, $depth, $started, $in_string, $escaped) =
      ($ARGV[0], "", 0, 0, 0, 0);
    CHUNK: while (sysread(STDIN, my $chunk, 65536)) {
      for my $c (split //, $chunk) {
        $text .= $c;
        if (!$started) {
          next if $c =~ /[ \t\r\n]/;
          $started = 1;
          last CHUNK if $c ne "{" && $c ne "[";
        }
        if ($in_string) {
          if ($escaped) { $escaped = 0 }
          elsif ($c eq "\\") { $escaped = 1 }
          elsif ($c eq "\"") { $in_string = 0 }
        } elsif ($c eq "\"") { $in_string = 1 }
        elsif ($c eq "{" || $c eq "[") { $depth++ }
        elsif (($c eq "}" || $c eq "]") && --$depth == 0) { last CHUNK }
      }
    }
    print defined $limit ? substr($text, 0, $limit) : $text;
  ' -- "$@"
}
