# shellcheck shell=bash
# Sourced by the shell tests and benchmarks that run yeb: the data home they
# run it on, laid out as the suite's sandbox lays it out.
#
#   lay_yeb_home HOME SENTINEL_VERSION [ENTRIES]

# HOME (made if missing) becomes a data home that is also the plugin root:
# perch test-yeb listening for session test-session, a CHANGELOG.md of
# ENTRIES releases (default 2) from 1.10.10 down, 1.10.N dated 2026-05-(N+6),
# and the sentinel recording SENTINEL_VERSION.
lay_yeb_home() {
  local home="$1" version="$2" entries="${3:-2}" patch
  mkdir -p -- "${home}/yebery/test-yeb"
  : >"${home}/yebery/test-yeb/ready"
  printf '%s' '{"yeb_id":"test-yeb","mode":"listen","session_id":"test-session"}' \
    >"${home}/yebery/test-yeb/info.json"
  {
    printf '# Changelog\n\n'
    for ((patch = 10; patch > 10 - entries; patch--)); do
      printf '## [1.10.%d] - 2026-05-%02d\n- change\n\n' "${patch}" "$((patch + 6))"
    done
  } >"${home}/CHANGELOG.md"
  printf '{"version":"%s"}' "${version}" >"${home}/last-seen-version.json"
}
