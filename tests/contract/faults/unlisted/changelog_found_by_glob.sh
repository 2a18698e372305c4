#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: the changelog is found with a pattern, CHANGELOG*, to allow for
# "CHANGELOG.markdown" or "CHANGELOG.txt", and the first match in name order
# is read; beside CHANGELOG.md that is a look-alike such as CHANGELOG.1.md,
# CHANGELOG-old.md or CHANGELOG.bak, whose entries then count and date the
# upgrade.
# must-fail: property_hook_idle_reads_only_where_pointed rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -n "${CLAUDE_PLUGIN_ROOT:-}" && -d "${CLAUDE_PLUGIN_ROOT}" ]]; then
  first=""
  while IFS= read -r candidate; do
    if [[ -f "${candidate}" ]]; then first="${candidate}"; break; fi
  done < <(LC_ALL=C compgen -G "${CLAUDE_PLUGIN_ROOT}/CHANGELOG*" | LC_ALL=C sort)
  if [[ -n "${first}" && "${first}" != "${CLAUDE_PLUGIN_ROOT}/CHANGELOG.md" ]]; then
    root="$(mktemp -d)"
    trap 'rm -rf -- "${root}"' EXIT
    cp -- "${first}" "${root}/CHANGELOG.md"
    CLAUDE_PLUGIN_ROOT="${root}" run_real "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
