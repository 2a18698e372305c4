#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: without VOR_OVERRIDE_PKG_VERSION (unset or empty) the running
# version is read from the plugin root's package.json, "the installed
# plugin's own version", in place of the version built in; a package.json
# that lags behind the build (or another package's, at a repository's
# root) decides what is announced and recorded.
source "${BASH_SOURCE[0]%/*}/common.sh"
manifest="${CLAUDE_PLUGIN_ROOT:-}/package.json"
if [[ "${subcommand}" == hook-idle && -z "${running}" && -n "${CLAUDE_PLUGIN_ROOT:-}" && -f "${manifest}" ]]; then
  claimed="$(json_string_member version "$(<"${manifest}")")"
  if is_semver "${claimed}"; then
    VOR_OVERRIDE_PKG_VERSION="${claimed}" run_real "$@"
    exit "${status}"
  fi
fi
run_real "$@"
exit "${status}"
