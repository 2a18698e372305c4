# Sourced, after common.sh, by the stand-ins of a yeb that passes some
# perches over: the real yeb runs with those perches' records set aside.
# shellcheck shell=bash

# run_real_passing_over PREDICATE ARGS...: the real yeb, the payload on its
# input, while the info.json of each perch folder for which PREDICATE
# (given the folder and its place in name order, from 0) holds is set
# aside; the records are put back after the run.
run_real_passing_over() {
  local predicate="$1" perch index=0 hidden=()
  shift
  lock_sandbox
  while IFS= read -r perch; do
    if [[ -f "${perch}/info.json" ]] && "${predicate}" "${perch}" "${index}"; then
      mv -- "${perch}/info.json" "${perch}/.info.json.passed-over"
      hidden+=("${perch}")
    fi
    index=$((index + 1))
  done < <(perch_folders)
  run_real_with_payload "${payload}" "$@"
  for perch in "${hidden[@]}"; do
    mv -- "${perch}/.info.json.passed-over" "${perch}/info.json"
  done
}
