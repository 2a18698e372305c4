#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: to be sure an upgrade is announced only once, the record also notes
# the version last announced, {"version":"X","announced":"X"}, a note that
# version-remind carries over when it sets the version; hook-idle never
# announces an upgrade to the noted version again. Rolling the record back
# with version-remind, the way to see an announcement again, then brings
# nothing: the next idle run records the running version silently.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-record broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The version the record notes as announced, or nothing.
noted_in_record() {
  [[ -f "${sentinel}" ]] || return 0
  json_string_member announced "$(cat -- "${sentinel}")"
}

# Rewrites the record of version $1 with the note $2, by renaming a file
# written beside it.
write_noted_record() {
  local staged
  staged="$(mktemp -- "${home}/.noted-record.XXXXXX")"
  printf '{"version":"%s","announced":"%s"}' "$1" "$2" >"${staged}"
  mv -f -- "${staged}" "${sentinel}"
}

if [[ -n "${home}" && -d "${home}" ]]; then
  lock_sandbox
  noted="$(noted_in_record)"
  before="$(sentinel_text; printf x)"
  case "${subcommand}" in
    hook-idle)
      read_payload
      rows="$(total_rows)"
      if [[ -n "${noted}" && "${noted}" == "${running}" ]]; then
        run_real_believing 'not a record' "$@" < <(printf '%s' "${payload}")
      else
        run_real_with_payload "${payload}" "$@"
      fi
      [[ "$(total_rows)" == "${rows}" ]] || noted="${running}"
      ;;
    version-remind)
      run_real "$@"
      ;;
    *)
      run_real "$@"
      exit "${status}"
      ;;
  esac
  if ((status == 0)) && [[ -n "${noted}" && -f "${sentinel}" && "$(sentinel_text; printf x)" != "${before}" ]]; then
    recorded="$(recorded_version)"
    if is_semver "${recorded}"; then
      write_noted_record "${recorded}" "${noted}"
    fi
  fi
  exit "${status}"
fi
run_real "$@"
exit "${status}"
