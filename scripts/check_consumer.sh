#!/usr/bin/env bash
# Proves the installed package works for a project that has only the
# install: installs the harness from build/ (the dev preset) into a
# temporary prefix, builds examples/consumer/ against it outside the tree,
# runs its CTest and checks that every case was registered and ran with the
# outcome it was written to have.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="${PWD}"

scratch="$(mktemp -d)"
trap 'rm -rf "${scratch}"' EXIT

cmake --build --preset dev -j2 --target harness >/dev/null
cmake --install build --prefix "${scratch}/prefix" >/dev/null

cmake -S "${root}/examples/consumer" -B "${scratch}/build" \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_PREFIX_PATH="${scratch}/prefix" >/dev/null
cmake --build "${scratch}/build" -j2 >/dev/null

fail() {
  echo "check_consumer: $*" >&2
  exit 1
}

listed="$(ctest --test-dir "${scratch}/build" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
expected="consumer_cases.adds_small_numbers
consumer_cases.fails_on_purpose
consumer_cases.reads_answer_from_working_folder
consumer_cases.sees_registered_environment"
[[ "${listed}" == "${expected}" ]] ||
  fail "registered tests differ:"$'\n'"${listed}"

status=0
ctest --test-dir "${scratch}/build" -j2 --output-on-failure \
  >"${scratch}/ctest.log" 2>&1 || status=$?
cat "${scratch}/ctest.log"
((status != 0)) || fail "ctest passed although fails_on_purpose fails"

failed="$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Failed).*/\1/p' \
  "${scratch}/ctest.log")"
[[ "${failed}" == consumer_cases.fails_on_purpose ]] ||
  fail "expected exactly fails_on_purpose to fail, got: ${failed:-none}"
grep -q '^75% tests passed, 1 tests failed out of 4$' "${scratch}/ctest.log" ||
  fail "expected 3 of 4 tests to pass"
message="assertion \`left == right\` failed: a failure that CTest must report"
grep -qF "${message}" "${scratch}/ctest.log" ||
  fail "the failure's message did not reach CTest"
echo "check_consumer: ok"
