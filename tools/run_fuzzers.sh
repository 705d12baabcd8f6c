#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the same time, a few at once at the lowest
# priority, each on its own corpus (seeded from the program's writers the first time), and prints
# each target's runs, speed, coverage and outcome.
#
#   tools/run_fuzzers.sh SECONDS [AT_ONCE] [BUILD_DIR] [CORPUS_DIR]
#
# AT_ONCE defaults to 2, BUILD_DIR to build-fuzz, CORPUS_DIR to corpus. A crash leaves its input
# as CORPUS_DIR/<target>-crash-<hash>, and the script exits non-zero.
set -uo pipefail
seconds=${1:?usage: tools/run_fuzzers.sh SECONDS [AT_ONCE] [BUILD_DIR] [CORPUS_DIR]}
at_once=${2:-2}
build=${3:-build-fuzz}
corpus=${4:-corpus}
mkdir -p "$corpus"
targets=()
for program in "$build"/fuzz/fuzz_*; do
  [ -x "$program" ] && [ -f "$program" ] && targets+=("$program")
done
((${#targets[@]})) || { echo "no fuzz targets in $build/fuzz (build them first)" >&2; exit 64; }

run() {
  local program=$1 name
  name=$(basename "$program")
  name=${name#fuzz_}
  mkdir -p "$corpus/$name"
  [ -n "$(ls -A "$corpus/$name")" ] || NW_FUZZ_SEEDS="$corpus/$name" "$program" -runs=0 >/dev/null 2>&1
  nice -n 19 "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$corpus/$name-" "$corpus/$name" >"$corpus/$name.log" 2>&1
  local status=$?
  local runs speed cov
  runs=$(grep -a '^stat::number_of_executed_units' "$corpus/$name.log" | awk '{print $2}')
  speed=$(grep -a '^stat::average_exec_per_sec' "$corpus/$name.log" | awk '{print $2}')
  cov=$(grep -a -o 'cov: [0-9]*' "$corpus/$name.log" | tail -1)
  echo "$name: ${runs:-?} runs, ${speed:-?}/s, ${cov:-cov: ?}, $([ $status -eq 0 ] && echo clean || echo "FAILED ($status), see $corpus/$name.log")"
  return $status
}

failed=0
pids=()
for program in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || failed=1; done
  run "$program" &
done
while (($(jobs -rp | wc -l) > 0)); do wait -n || failed=1; done
exit $failed
