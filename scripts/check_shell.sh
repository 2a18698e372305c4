#!/usr/bin/env bash
# Fails when shellcheck finds a problem in a tracked shell script. Sourced
# helpers are followed from the script's own folder (-x with SCRIPTDIR).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.sh' | xargs -0 shellcheck -x --source-path=SCRIPTDIR
