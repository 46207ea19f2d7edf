#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# With --fuzz, also clang and its libFuzzer runtime (scripts/fuzz.sh).
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config libpcre2-dev libpugixml-dev libgtest-dev libgmock-dev
      libbenchmark-dev qt6-base-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev
      xvfb xauth fonts-dejavu-core ccache mold libmimalloc-dev srecord imagemagick qt6-translations-l10n dpkg-dev qt6-svg-dev poppler-utils
      desktop-file-utils appstream)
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
