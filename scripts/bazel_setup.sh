#!/usr/bin/env bash
# Prepares the Bazel build to run fully offline: installs Debian's Bazel and
# its rule sets when missing, and copies Debian's rules_cc into build-bazel/
# (ignored by git and by Bazel) with its two uses of use_cpp_toolchain(),
# which this Bazel (4.2.3) lacks, replaced by the plain toolchain type.
# WORKSPACE points at that copy and at Debian's rules_java. Needs root for
# apt-get; safe to run again.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install_packages.sh bazel-bootstrap bazel-rules-cc \
  bazel-rules-java g++ libsqlite3-dev nlohmann-json3-dev libfmt-dev \
  libcli11-dev libboost-stacktrace-dev librapidcheck-dev

rules_cc=build-bazel/rules_cc
if [[ ! -f "${rules_cc}/.patched" ]]; then
  rm -rf "${rules_cc}"
  mkdir -p build-bazel
  cp -r /usr/share/bazel/rules/cc "${rules_cc}"
  sed -i \
    -e 's|use_cpp_toolchain()|["@bazel_tools//tools/cpp:toolchain_type"]|' \
    -e 's|, "use_cpp_toolchain")|)|' \
    "${rules_cc}"/cc/private/rules_impl/*.bzl
  if grep -q use_cpp_toolchain "${rules_cc}"/cc/private/rules_impl/*.bzl; then
    echo "error: rules_cc still uses use_cpp_toolchain after patching" >&2
    exit 1
  fi
  touch "${rules_cc}/.patched"
fi
