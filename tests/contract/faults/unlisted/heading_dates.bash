# Sourced, after common.sh and newest_block.bash, by the stand-ins that date
# a version otherwise than yeb does: a heading's date as yeb reads it, and
# a new date put into the queued blocks.
# shellcheck shell=bash

# The date of the changelog heading line $1 as yeb shows it: the ISO date
# after "] - ", or "date unknown".
heading_date() {
  local rest="${1#*]}" date
  rest="${rest%$'\r'}"
  if [[ "${rest}" == ' - '* ]]; then
    date="${rest#' - '}"
    date="${date#"${date%%[![:space:]]*}"}"
    date="${date%"${date##*[![:space:]]}"}"
    if [[ "${date}" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]]; then
      printf '%s' "${date}"
      return 0
    fi
  fi
  printf 'date unknown'
}

# The first changelog line that starts with the text $1, or nothing.
first_line_starting_with() {
  [[ -f "${changelog}" ]] || return 0
  awk -v start="$1" 'index($0, start) == 1 { print; exit }' "${changelog}"
}

# redate_block old|new DATE: the newest block's date of the old or the new
# version becomes DATE, in its tag and in the sentence, in every queued
# block that shows it.
redate_block() {
  local which="$1" wanted="$2" version shown
  version="$(newest_block_tag "${which}")"
  shown="$(newest_block_tag "${which}_date")"
  [[ -n "${version}" && -n "${shown}" && "${shown}" != "${wanted}" ]] || return 0
  if [[ "${which}" == old ]]; then
    replace_in_bodies "<old_date>${shown}</old_date>" "<old_date>${wanted}</old_date>" \
      "from ${version} (${shown})" "from ${version} (${wanted})"
  else
    replace_in_bodies "<new_date>${shown}</new_date>" "<new_date>${wanted}</new_date>" \
      "to ${version} (${shown})" "to ${version} (${wanted})"
  fi
}

# redate_announcements DATE_OF: runs the real yeb; when hook-idle queued a
# block, each of its old and new versions takes the date that the function
# DATE_OF prints for it (`DATE_OF VERSION`), where it prints one. Ends the
# stand-in with the real yeb's status.
redate_announcements() {
  local date_of="$1" rows which version wanted
  shift
  if [[ "${subcommand}" != hook-idle ]]; then
    run_real "$@"
    exit "${status}"
  fi
  rows="$(total_rows)"
  run_real "$@"
  if [[ "$(total_rows)" != "${rows}" ]]; then
    for which in old new; do
      version="$(newest_block_tag "${which}")"
      [[ -n "${version}" ]] || continue
      wanted="$("${date_of}" "${version}")"
      [[ -z "${wanted}" ]] || redate_block "${which}" "${wanted}"
    done
  fi
  exit "${status}"
}
