#!/usr/bin/env bash
# install_packages.sh PACKAGE...
# Installs, through apt-get, those of the named Debian packages that are not
# installed yet; does nothing when all are there. Needs root.
set -euo pipefail

missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "${package}" 2>/dev/null |
    grep -q 'install ok installed' || missing+=("${package}")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
