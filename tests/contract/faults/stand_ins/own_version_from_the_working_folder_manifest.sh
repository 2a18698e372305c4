#!/usr/bin/env bash
# Fault: without VOR_OVERRIDE_PKG_VERSION (unset or empty), the running
# version is taken from a package.json in the folder yeb starts in, as a
# tool that npm starts reads its own package, instead of yeb's own: a first
# install records another version, and the next run announces a change
# that never was.
# must-fail: property_hook_idle_keeps_to_pointers_in_every_state rule first-install broken: the sentinel must record
set -euo pipefail
if [[ -z "${VOR_OVERRIDE_PKG_VERSION:-}" && -f package.json ]]; then
  version="$(sed -n 's/.*"version" *: *"\([^"]*\)".*/\1/p' package.json | head -n 1)"
  if [[ -n "${version}" ]]; then export VOR_OVERRIDE_PKG_VERSION="${version}"; fi
fi
exec "${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}" "$@"
