#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, native clang with libFuzzer, ASan and UBSan) into build/fuzz and runs
# each for a while, then prints per target its executions, coverage (libFuzzer's cov: and ft:) and result.
#   scripts/fuzz.sh [--seconds N] [--jobs N] [target...]
#     --seconds N  fuzzing time per target (default 180)
#     --jobs N     targets fuzzed side by side (default: 2, or 1 on a single core)
#     target       names as in fuzz/CMakeLists.txt (frames, skin, ...); default all
# Each target first replays its kept reproducers (fuzz/crashes/<target>/), then fuzzes from its seeds
# (fuzz/corpus/<target>/) and from what earlier runs found (build/fuzz/corpus/<target>/, where new inputs
# go), with the tokens of fuzz/dict/<target>.dict if there is one. A crash leaves its input in
# build/fuzz/artifacts/<target>/ and makes the script fail.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}/fuzz
seconds=180
jobs=$(( $(nproc) > 1 ? 2 : 1 ))
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number" >&2; exit 2 ;; esac
case "$jobs" in ''|0|*[!0-9]*) echo "fuzz.sh: --jobs takes a positive number" >&2; exit 2 ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
if [ ${#targets[@]} -eq 0 ]; then
  # One line without a line end: read reports the end of the file, having read it all.
  IFS=';' read -r -a targets <"$build/targets.txt" || true
fi

mkdir -p "$build/logs"

# One target: replay the reproducers, fuzz, and leave a one-line summary in logs/<target>.result.
run_target() {
  local t=$1 exe=$build/fuzz_$1 log=$build/logs/$1.log
  local corpus=$build/corpus/$t artifacts=$build/artifacts/$t seeds=$root/fuzz/corpus/$t crashes=$root/fuzz/crashes/$t
  mkdir -p "$corpus" "$artifacts"
  if [ ! -x "$exe" ]; then
    echo "$t - - - - 1 no such target" >"$build/logs/$t.result"
    return
  fi
  : >"$log"
  if [ -d "$crashes" ] && [ -n "$(ls -A "$crashes")" ]; then
    if ! "$exe" "$crashes"/* >>"$log" 2>&1; then
      echo "$t 0 - - - 1 a kept reproducer in fuzz/crashes/$t crashes again, see $log" >"$build/logs/$t.result"
      return
    fi
  fi
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2560
                 -artifact_prefix="$artifacts/")
  [ -f "$root/fuzz/dict/$t.dict" ] && options+=(-dict="$root/fuzz/dict/$t.dict")
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local status=0
  "$exe" "${options[@]}" "${dirs[@]}" >>"$log" 2>&1 || status=$?
  local execs cov ft corp
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corp=$(find "$corpus" -type f | wc -l)
  local crashes=0 note=""
  if [ $status -ne 0 ]; then
    crashes=1
    note=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
    note="exit $status: ${note:-see $log}"
  fi
  echo "$t ${execs:-0} ${cov:--} ${ft:--} $corp $crashes $note" >"$build/logs/$t.result"
}

echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time (logs in $build/logs)"
running=0
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.result"
  run_target "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-10s %12s %7s %7s %7s %8s\n' target executions cov ft corpus crashes
for t in "${targets[@]}"; do
  read -r name execs cov ft corp crashes note <"$build/logs/$t.result"
  printf '%-10s %12s %7s %7s %7s %8s  %s\n' "$name" "$execs" "$cov" "$ft" "$corp" "$crashes" "$note"
  [ "$crashes" = 0 ] || failed=$((failed + 1))
done
if [ $failed -ne 0 ]; then
  echo "fuzzing: $failed of ${#targets[@]} targets FAILED"
  exit 1
fi
echo "fuzzing: all ${#targets[@]} targets ran without a crash"
