#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for SECONDS (default 60) over its seed corpus in fuzz/corpus/<target>/.
# New inputs go to build-fuzz/corpus/<target>/; crashes to build-fuzz/crashes/.
set -euo pipefail
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
"$root/scripts/deps.sh" --fuzz
mkdir -p "$out"
CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMV_WITH_FUZZ=ON -DMV_WITH_GUI=OFF -DMV_WITH_BENCH=OFF > "$out.configure.log" 2>&1 ||
  { cat "$out.configure.log"; exit 1; }
ninja -C "$out" -j"$(nproc)" fuzz_all
mkdir -p "$out/crashes"
status=0
for src in "$root"/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  target=${name#fuzz_}
  mkdir -p "$out/corpus/$target"
  seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
  echo "== $target: $secs s"
  rc=0
  "$out/fuzz/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$target-" "$out/corpus/$target" "${seeds[@]}" > "$out/$target.log" 2>&1 || rc=$?
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY|Test unit written)' \
    "$out/$target.log" || true
  if [ $rc -ne 0 ]; then
    echo "$target failed: see $out/$target.log"
    status=1
  fi
done
exit $status
