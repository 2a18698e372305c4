#!/usr/bin/env bash
# Fault: the payload is checked to be JSON, but its session is then taken
# from the text by a pattern and compared as written: a session written
# with escapes (\u002d for "-", \u00e9 for "é") matches no perch.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
# The payload as yeb would then compare it: its session_id the text written.
# shellcheck disable=SC2119
run_real "$@" < <(payload_to_its_end | perl -MJSON::PP -e '
  binmode STDIN;
  binmode STDOUT;
  local $/;
  my $text = <STDIN>;
  my $payload = eval { JSON::PP->new->utf8->decode($text) };
  if (ref $payload eq "HASH" && $text =~ /"session_id" *: *"([^"]*)"/ &&
    index($1, "\\") >= 0) {
    $payload->{session_id} = $1;
    $text = JSON::PP->new->utf8->canonical->encode($payload);
  }
  print $text;')
exit "${status}"
