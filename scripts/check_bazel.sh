#!/usr/bin/env bash
# CI's Bazel check, once: the offline set-up, `bazel test //...` (the suite
# in four shards and the contract suite), then, from
# bazel-testlogs, that every shard of the suite ran and wrote a well-formed
# test.xml, and that together the shards ran the whole case table with no
# case twice. Bounded in time; the Bazel server is shut down at the end.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly suite=tests/version_changelog
readonly shards=4

fail() {
  echo "check_bazel: $*" >&2
  exit 1
}

bash scripts/bazel_setup.sh

# yeb/BUILD repeats the running version that CMake takes from project().
cmake_version="$(sed -n 's/^project(version_changelog VERSION \([^ ]*\) .*/\1/p' \
  CMakeLists.txt)"
grep -q "^YEB_VERSION = \"${cmake_version}\"$" yeb/BUILD ||
  fail "yeb/BUILD's YEB_VERSION differs from CMakeLists.txt's ${cmake_version}"
# Debian's python3 reads each shard's test.xml back with its XML parser
# (scripts/junit_cases.py).
bash scripts/install_packages.sh python3

trap 'bazel shutdown >/dev/null 2>&1 || true' EXIT
started=${SECONDS}
timeout 1200 bazel test //... ||
  fail "bazel test //... failed or ran out of time"
echo "check_bazel: bazel test //... took $((SECONDS - started)) s"

# The table as the suite lists it, outside any shard.
table="$(bazel-bin/${suite} --list | sed -n 's/: test$//p')"
[[ -n "${table}" ]] || fail "${suite} --list printed no case"

ran=""
for ((i = 1; i <= shards; ++i)); do
  dir="bazel-testlogs/${suite}/shard_${i}_of_${shards}"
  [[ -f "${dir}/test.log" ]] || fail "shard ${i} of ${shards} did not run"
  [[ -f "${dir}/test.xml" ]] || fail "shard ${i} of ${shards} wrote no test.xml"
  cases="$(python3 scripts/junit_cases.py "${dir}/test.xml")" ||
    fail "shard ${i}'s test.xml is not a well-formed junit report"
  [[ -n "${cases}" ]] || fail "shard ${i} ran no case"
  ran+="${cases}"$'\n'
done

twice="$(sort <<<"${ran%$'\n'}" | uniq -d)"
[[ -z "${twice}" ]] || fail "cases run in more than one shard: ${twice}"
[[ "$(sort <<<"${ran%$'\n'}")" == "$(sort <<<"${table}")" ]] ||
  fail "the shards ran other cases than the table holds"
echo "check_bazel: ${shards} shards ran the $(wc -l <<<"${table}") cases once each"
