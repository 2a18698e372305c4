#!/usr/bin/env bash
# Fault: the new record is staged in TMPDIR and renamed into place. Where
# TMPDIR lies on another file system than the data home the rename fails
# (EXDEV), and where it names a missing folder nothing can be staged: the
# message is queued and the old record stays, so the next run announces
# the upgrade again.
# must-fail: property_temporary_storage_apart_still_announces_once rule first-install broken: the sentinel must record
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The old record, kept by a second name (one the real yeb clears as a
# temporary of its own), to put back as the home stood before the install.
kept="${home}/.last-seen-version.json.tmp-kept-$$"
if [[ -f "${sentinel}" ]]; then ln -- "${sentinel}" "${kept}"; else kept=""; fi
run_real "$@"
if [[ "${subcommand}" != hook-idle || ! -f "${sentinel}" ||
  ( -n "${kept}" && "${sentinel}" -ef "${kept}" ) ]]; then
  if [[ -n "${kept}" ]]; then rm -f -- "${kept}"; fi
  exit "${status}"
fi
perl -e '
  my ($kept, $sentinel, $tmp) = @ARGV;
  open(my $in, "<", $sentinel) or exit 0;
  local $/;
  my $record = <$in>;
  close $in;
  if ($kept ne "") { rename($kept, $sentinel) or exit 0 } else { unlink $sentinel }
  my $staged = "$tmp/last-seen-version.json.$$";
  open(my $out, ">", $staged) or exit 0;
  print $out $record;
  close $out;
  rename($staged, $sentinel) or unlink $staged;
' -- "${kept}" "${sentinel}" "${TMPDIR:-/tmp}"
exit "${status}"
