#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the entries are found by a pattern for "[VERSION]" after optional
# hashes at the start of a line, so the link reference definitions at the
# foot of a keep-a-changelog file ("[1.10.10]: https://.../compare/...")
# count as entries too: with its links written out, every release between
# the two versions is counted twice.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi

# The versions above $1 up to $2 among the lines' versions on standard
# input, one a line; each version once, by precedence.
versions_between() {
  local version
  declare -A seen=()
  while IFS= read -r version; do
    version="${version%$'\r'}"
    is_semver "${version}" || continue
    [[ -z "${seen["${version%%+*}"]:-}" ]] || continue
    [[ "$(semver_compare "${version}" "$1")" == 1 && "$(semver_compare "${version}" "$2")" != 1 ]] || continue
    seen["${version%%+*}"]=1
    printf '%s\n' "${version}"
  done
}

old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "$(total_rows)" != "${rows}" && -f "${changelog}" ]] && is_semver "${old}" && is_semver "${running}" &&
  grep -a -q '^\[[^]]*\]:' -- "${changelog}"; then
  links="$(sed -n 's/^\[\([^]]*\)\]:.*/\1/p' -- "${changelog}" | versions_between "${old}" "${running}" | wc -l)"
  if ((links > 0)); then
    entries="$(sed -n 's/^## \[\([^]]*\)\].*/\1/p' -- "${changelog}" | versions_between "${old}" "${running}" | wc -l)"
    set_step_count $((entries + links))
  fi
fi
exit "${status}"
