#!/usr/bin/env bash
# Configures and builds into a build folder:
#   build.sh DIR [cmake options...] [-- targets...]     (no targets: everything)
# A developer build: compiled through ccache (shared by every checkout on the
# machine), linked with mold when it is there, debug information in .dwo files.
set -euo pipefail
dir=$1
shift
opts=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  opts+=("$1")
  shift
done
dev=(-DMV_CCACHE=ON -DMV_SPLIT_DEBUG=ON -DMV_RELATIVE_PATHS=ON)
command -v mold > /dev/null && dev+=(-DMV_LINKER=mold)
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${dev[@]}" "${opts[@]}" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
ninja -C "$dir" -j"$(nproc)" "${targets[@]}"
