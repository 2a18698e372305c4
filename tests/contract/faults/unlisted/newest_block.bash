# Sourced, after common.sh, by the stand-ins that change what the block
# says: what the newest version-change block in the perches shows.
# shellcheck shell=bash

# newest_block_tag TAG: the text between <TAG> and </TAG> on a line of its
# own in the newest version-change body of the first perch (in name order)
# that has one; nothing when no perch has one.
newest_block_tag() {
  local perch shown
  for perch in "${home}"/yebery/*/; do
    # A perch without a spool is left without one.
    [[ -f "${perch}spool.db" ]] || continue
    shown="$(sqlite3 -readonly -cmd '.timeout 5000' "${perch}spool.db" \
      "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1" 2>/dev/null |
      sed -n "s|^<$1>\\(.*\\)</$1>\$|\\1|p")" || true
    if [[ -n "${shown}" ]]; then
      printf '%s' "${shown}"
      return 0
    fi
  done
  return 0
}
