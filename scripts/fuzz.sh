#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#   fuzz.sh [SECONDS] [TARGET...]   build, then run each target (all of them
#                                   without names) for SECONDS (default 60)
#   fuzz.sh --build-only            build every target, run nothing (CI)
#   fuzz.sh --run-only SECONDS [TARGET...]   run what is built
# A target runs over its seed corpus fuzz/corpus/<target>/ and, when there is
# one, the dictionary fuzz/dict/<target>.dict. New inputs go to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/crashes/. The run ends
# with a table: target, executions, rate, coverage, crashes; the exit code is
# 1 when a target crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
build=1
run=1
case "${1:-}" in
  --build-only) run=0; shift ;;
  --run-only) build=0; shift ;;
esac
secs=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  secs=$1
  shift
fi

if [ $build -eq 1 ]; then
  "$root/scripts/deps.sh" --fuzz
  # Through scripts/build.sh, so that ccache serves the objects.
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMV_WITH_FUZZ=ON -DMV_WITH_GUI=OFF -DMV_WITH_BENCH=OFF -DMV_WERROR=ON -- fuzz_all
fi
[ $run -eq 1 ] || exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi
mkdir -p "$out/crashes"
status=0
rows=()
for target in "${targets[@]}"; do
  bin=$out/fuzz/fuzz_$target
  if [ ! -x "$bin" ]; then
    echo "fuzz_$target is not built (scripts/fuzz.sh --build-only)"
    status=1
    continue
  fi
  mkdir -p "$out/corpus/$target"
  args=()
  [ -d "$root/fuzz/corpus/$target" ] && args+=("$root/fuzz/corpus/$target")
  opts=()
  [ -f "$root/fuzz/dict/$target.dict" ] && opts+=("-dict=$root/fuzz/dict/$target.dict")
  before=$(find "$out/crashes" -name "$target-*" | wc -l)
  echo "== $target: $secs s"
  rc=0
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${opts[@]}" \
    -artifact_prefix="$out/crashes/$target-" "$out/corpus/$target" "${args[@]}" > "$out/$target.log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$target.log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$out/$target.log" | tail -1 | cut -d' ' -f2)
  crashes=$(( $(find "$out/crashes" -name "$target-*" | wc -l) - before ))
  if [ $rc -ne 0 ] || [ $crashes -gt 0 ]; then
    grep -E '^(==[0-9]+==ERROR|SUMMARY|Test unit written)' "$out/$target.log" || true
    echo "$target failed: see $out/$target.log"
    [ $crashes -gt 0 ] || crashes=1
    status=1
  fi
  rows+=("$(printf '%-10s %12s %8s %8s %8s' "$target" "${execs:-0}" "${rate:-0}/s" "${cov:-0}" "$crashes")")
done
echo
printf '%-10s %12s %8s %8s %8s\n' target executions rate coverage crashes
printf '%s\n' "${rows[@]}"
exit $status
