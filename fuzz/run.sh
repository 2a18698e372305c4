#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for a
# bounded time on its seed corpus (fuzz/corpus/<target>/), which also
# replays every input kept there from an earlier finding. New inputs go to
# a scratch folder, not into the tree. A crash, a leak, a broken property or
# an input that runs longer than the per-input limit fails the script; the
# input is saved under build-fuzz/findings/<target>/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]    (default: 60, all)
#
# Installs clang 14 and its libFuzzer runtime (Debian: libclang-rt-14-dev)
# when they are missing; needs root for that.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(harness_options_fuzz harness_text_fuzz harness_xml_text_fuzz
    yeb_payload_fuzz yeb_semver_fuzz yeb_changelog_fuzz yeb_sentinel_fuzz)
fi
if ! [[ "${seconds}" =~ ^[1-9][0-9]*$ ]]; then
  echo "error: seconds per target must be a whole number above 0, was '${seconds}'" >&2
  exit 2
fi

packages=(clang-14 libclang-rt-14-dev cmake make nlohmann-json3-dev libexpat1-dev)
bash scripts/install_packages.sh "${packages[@]}"

build="build-fuzz"
cmake -S fuzz -B "${build}" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "${build}" --target "${targets[@]}" -j 2

failed=()
for target in "${targets[@]}"; do
  corpus="fuzz/corpus/${target}"
  scratch="${build}/scratch/${target}"
  findings="${build}/findings/${target}"
  rm -rf -- "${scratch}"
  mkdir -p -- "${scratch}" "${findings}"
  echo "== ${target}: ${seconds}s"
  # Corpus folders after the first are only read: the scratch folder
  # takes what the run finds, so the tree stays as it is.
  if "${build}/bin/${target}" -max_total_time="${seconds}" -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="${findings}/" "${scratch}" "${corpus}" \
      >"${build}/${target}.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' \
      "${build}/${target}.log" | tr '\n' ' ' || true
    echo
  else
    echo "FAILED ${target}; its log follows, the input is in ${findings}/"
    tail -n 40 "${build}/${target}.log"
    failed+=("${target}")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s each without a finding"
