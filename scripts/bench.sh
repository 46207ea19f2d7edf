#!/usr/bin/env bash
# Runs every benchmark program of a build and prints one table of the
# headline figures (what the README and the notes quote).
#   scripts/bench.sh [--build DIR] [--smoke] [--json FILE]
#   --build DIR   the build folder (default: build, as ./test makes it)
#   --smoke       every benchmark once, as briefly as it allows: for CI, which
#                 fails when a benchmark crashes, errors or finds its fixture
#                 empty; the figures of such a run mean nothing
#   --json FILE   the table also as JSON
# Exit code 0 when every program ran clean, 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build
smoke=0
json=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --json) json=$2; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--build DIR] [--smoke] [--json FILE]" >&2; exit 2 ;;
  esac
done
command -v jq > /dev/null || { echo "scripts/bench.sh needs jq (apt-get install jq)" >&2; exit 2; }
[ -d "$build/bench" ] || { echo "no benchmarks in $build/bench: build first (./test or scripts/build.sh $build)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
export MORVANTIS_HOME=$PWD/$build/home
failed=()
for prog in "$build"/bench/bench_*; do
  [ -x "$prog" ] && [ -f "$prog" ] || continue
  name=$(basename "$prog")
  args=(--benchmark_out="$out/$name.json" --benchmark_out_format=json)
  [ "$smoke" -eq 1 ] && args+=(--benchmark_min_time=0.001)
  start=$SECONDS
  if "$prog" "${args[@]}" > "$out/$name.log" 2>&1; then
    echo "$name: ran in $((SECONDS - start)) s"
  else
    rc=$?
    failed+=("$name")
    echo "$name: FAILED (exit code $rc) after $((SECONDS - start)) s"
    tail -25 "$out/$name.log" | sed 's/^/    /'
  fi
done

# The headline figures: program, benchmark (a regular expression on its
# name), field (real_time or a counter), unit, what it is.
figures=(
  "bench_project|BM_Resave/|resave_ms|ms|resave of the 28,672-block project (open + save)"
  "bench_project|BM_Resave/|x_copy_over|x|  the resave against copying its output over the old copy"
  "bench_project|BM_Resave/|open_ms|ms|open of the 28,672-block project"
  "bench_project|BM_Open/|peak_bytes_per_component|B|heap peak per component while opening"
  "bench_gui_tree|BM_OpenToUsableWindow/|real_time|ms|window usable on the 28,672-block project"
  "bench_gui_schema|BM_ShowAndFirstPaint$|real_time|ms|schema of 2,000 bricks: build and first paint"
  "bench_gui_schema|BM_Repaint$|real_time|ms|schema of 2,000 bricks: repaint"
  "bench_gui_schema|BM_DragStep200$|real_time|ms|schema: one drag step of 200 bricks"
  "bench_schema|BM_BuildAgain$|real_time|ms|schema Build of 2,000 bricks again"
  "bench_gui_debug|BM_RefreshWatchedOutputs/0/|update_ms|ms|live values: one refresh of 5,120 outputs"
  "bench_gui_debug|BM_RefreshWatchedOutputs/8/|update_ms|ms|  the same with a trend of 8 outputs"
  "bench_online|BM_PollCycle100k/1/|real_time|ms|tag bus: poll cycle of 100,000 changing tags"
  "bench_debug|TextAt57600/|bytes_per_value|B|COM debug, text dialect: bytes on the wire per value"
  "bench_debug|TextAt57600/|line_values_per_s|1/s|  values per second the 57,600 bit/s line carries"
  "bench_debug|BinaryAt38400/|bytes_per_value|B|COM debug, binary dialect: bytes on the wire per value"
  "bench_undo|BM_OneStepOnTheBigProject$|real_time|us|undo: one step on the 28,672-block project"
  "bench_undo|BM_TwoHundredSingleBlockEdits/|added_MB|MB|undo: heap of 200 single-block edits"
  "bench_vx30|BM_TranslateProject$|real_time|ms|VX-30 translation of 28,672 blocks"
  "bench_vx30|BM_BslWire/|line_s_with_answer_gaps|s|bootstrap loader: line time of a 4 KB image"
  "bench_i7188|MiniOsLoadBlocks/|wire_per_payload|x|MiniOS7 load: bytes on the wire per payload byte"
  "bench_vcs|BM_DiffLargest/|diff_ms|ms|diff of the 28,672-block project against a copy with 100 changes"
  "bench_vcs|BM_DiffLargest/|x_open3|x|  the diff against opening the three projects"
  "bench_vcs|BM_MergeLargest/|merge_ms|ms|three-way merge of two such copies"
  "bench_vcs|BM_MergeLargest/|x_open3|x|  the merge against opening the three projects"
)
rows=()
printf '\n%-66s %12s  %s\n' "figure" "value" "unit"
for f in "${figures[@]}"; do
  IFS='|' read -r prog bm field unit label <<< "$f"
  value="-"
  if [ -f "$out/$prog.json" ]; then
    value=$(jq -r --arg bm "$bm" --arg field "$field" '
      [.benchmarks[] | select((.name | test("^" + $bm)) and (.run_type // "iteration") == "iteration")][0]
      | if . == null then "-" else (.[$field] // "-") end
      | if type == "number" then (. * 1000 | round / 1000) else . end' "$out/$prog.json")
  fi
  printf '%-66s %12s  %s\n' "$label" "$value" "$unit"
  rows+=("$(jq -n --arg figure "$(sed 's/^ *//' <<< "$label")" --arg value "$value" --arg unit "$unit" \
    --arg program "$prog" --arg benchmark "$bm" \
    '{figure: $figure, value: ($value | tonumber? // null), unit: $unit, program: $program, benchmark: $benchmark}')")
done
if [ -n "$json" ]; then
  printf '%s\n' "${rows[@]}" | jq -s --arg host "$(hostname)" --arg date "$(date -u +%FT%TZ)" \
    --arg commit "$(git rev-parse --short HEAD 2>/dev/null)" --argjson smoke "$smoke" \
    '{host: $host, date: $date, commit: $commit, smoke: ($smoke == 1), figures: .}' > "$json"
  echo "written: $json"
fi
[ "$smoke" -eq 1 ] && echo "(a smoke run: the figures above are not measurements)"
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks failed: ${failed[*]}"
  exit 1
fi
