#!/usr/bin/env bash
# The test suite on a busy machine: runs ctest in one build folder N times in a row, pinned to a
# CPU list, beside two `nice -n 0` busy loops per core of that list (pinned to the same list), as
# a loaded CI machine runs it. Stops at the first red run; prints each run's pass count and wall
# time. The loops are killed by their PIDs on every exit (normal, error, SIGINT, SIGTERM).
#
#   bench/suite_under_load.sh BUILD_DIR CPU_LIST [RUNS] [-- CTEST_ARGS...]
#
#   BUILD_DIR  a configured and built tree (build/sanitize, build/rwdi, ...)
#   CPU_LIST   a taskset list: 0-3, 4-7, 0,2,4 ...
#   RUNS       runs in a row (default 10)
#   CTEST_ARGS replace the default label choice `-LE package`
#
# Environment: LOOPS_PER_CORE (default 2; 0 gives a quiet baseline on the same cores), LOG_TAG
# (default load).
# For a Sanitize tree the sanitizers' options are set as scripts/test sets them. ctest runs with
# -jK (K = number of cores in the list), --output-on-failure and --timeout 300; each run's output
# goes to BUILD_DIR/LOG_TAG-run-N.log, and the summary to standard output. Stop it with SIGTERM
# (or Ctrl-C in a terminal; a script started with & from another script ignores SIGINT): the run
# under way, its tests and the loops end with it.
set -euo pipefail

usage() { sed -n '2,20p' "$0" >&2; exit 2; }
[ $# -ge 2 ] || usage
build_dir=$(cd "$1" && pwd)
cpus=$2
runs=${3:-10}
shift $(( $# >= 3 ? 3 : 2 ))
[ "${1:-}" = "--" ] && shift
ctest_args=("$@")
[ ${#ctest_args[@]} -gt 0 ] || ctest_args=(-LE package)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
loops_per_core=${LOOPS_PER_CORE:-2}

# Pin this shell, and so every child (ctest, its tests, the loops), to the list.
taskset -pc "$cpus" $$ >/dev/null
cores=$(taskset -c "$cpus" nproc)

if grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Sanitize$' "$build_dir/CMakeCache.txt"; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/tests/lsan.supp}
fi

loop_pids=()
ctest_pid=
stop_loops() {
  local pid
  if [ -n "$ctest_pid" ]; then  # ctest and the tests it runs: its own process group
    kill -TERM -- "-$ctest_pid" 2>/dev/null || true
    wait "$ctest_pid" 2>/dev/null || true
  fi
  for pid in "${loop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  loop_pids=()
}
trap stop_loops EXIT
trap 'echo "interrupted" >&2; exit 130' INT
trap 'echo "terminated" >&2; exit 143' TERM

for ((i = 0; i < cores * loops_per_core; i++)); do
  nice -n 0 taskset -c "$cpus" bash -c 'while :; do :; done' &
  loop_pids+=($!)
done
echo "build $build_dir, cpus $cpus ($cores cores), ${#loop_pids[@]} busy loops," \
     "ctest -j$cores ${ctest_args[*]}, $runs runs; started $(date +%T)"

green=0
for ((run = 1; run <= runs; run++)); do
  log=$build_dir/${LOG_TAG:-load}-run-$run.log
  start=$EPOCHREALTIME
  rc=0
  # ctest in the background and waited for, so that a signal reaches the traps at once; in a
  # process group of its own (the same PID), so that an interruption ends its tests too.
  (cd "$build_dir" && exec setsid ctest -j"$cores" "${ctest_args[@]}" --output-on-failure \
     --timeout 300) >"$log" 2>&1 &
  ctest_pid=$!
  wait "$ctest_pid" || rc=$?
  ctest_pid=
  wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary")
  printf 'run %d: %s, wall %.1f s, rc %d (%s)\n' "$run" "$summary" "$wall" "$rc" "$(date +%T)"
  if [ "$rc" -ne 0 ]; then
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess|Not Run|Exception)' "$log" || true
    echo "red at run $run after $green green in a row; output in $log"
    exit 1
  fi
  green=$run
done
echo "$green green in a row"
