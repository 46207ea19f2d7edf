#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# With --fuzz, also clang and its libFuzzer runtime (scripts/fuzz.sh).
set -euo pipefail
# One line per purpose, so that changes to the list merge cleanly.
PKGS=(
  cmake ninja-build g++ pkg-config ccache mold                      # the build
  libpcre2-dev libpugixml-dev libmimalloc-dev                       # the core
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev         # the windows
  libxkbcommon-dev libgl-dev qt6-translations-l10n fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev jq                     # tests and benchmarks
  xvfb xauth imagemagick poppler-utils srecord git                  # what the tests run
  dpkg-dev desktop-file-utils appstream                             # the package and its metadata
)
if [ "${1:-}" = "--fuzz" ]; then
  PKGS+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
