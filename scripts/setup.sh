#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build the project, then
# configures and builds the given preset (default: dev) into build*/.
# Needs root for apt-get; installs nothing that is already there.
set -euo pipefail

preset="${1:-dev}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(
  g++ cmake make pkgconf
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libcli11-dev
  libboost-stacktrace-dev libgtest-dev libexpat1-dev librapidcheck-dev
  strace sqlite3 valgrind jq python3
)
if [[ "${preset}" == bench ]]; then
  packages+=(libbenchmark-dev hyperfine)
fi

bash scripts/install_packages.sh "${packages[@]}"

cmake --preset "${preset}" >/dev/null
cmake --build --preset "${preset}" -j "$(nproc)"
