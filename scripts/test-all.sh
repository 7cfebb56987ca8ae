#!/usr/bin/env bash
# Builds every configuration and runs every test: native (dev), AddressSanitizer + UBSan (asan),
# the Windows build in the host's C++ ABI under Wine (windows-msvc, which compares its results
# with the dev build's), and a short run of each fuzz target.
# Usage: scripts/test-all.sh            (from anywhere; installs what is missing first)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-corvelle}"
# First use of a Wine prefix creates it; do it once up front, quietly.
# Debian's wine64 package keeps its loader in /usr/lib/wine.
export PATH="$PATH:/usr/lib/wine"
wine_loader=$(command -v wine || command -v wine64)
if [ ! -d "$WINEPREFIX" ]; then
  "$wine_loader" wineboot -i >/dev/null 2>&1 || true
fi

run_preset() {
  local preset=$1
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "=== ${preset}: tests"
  ctest --preset "$preset" -j"$jobs"
}

run_preset dev
run_preset asan
# The Windows build needs Microsoft's STL beside the repository; without it, it is skipped.
if [ -f ../shared/toolchain/msvc-stl/stl/inc/yvals_core.h ]; then
  run_preset windows-msvc
else
  echo "=== windows-msvc: skipped, Microsoft's STL is not at ../shared/toolchain/msvc-stl"
fi

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "=== fuzz: smoke runs"
  scripts/fuzz-smoke.sh
fi

echo "All builds and tests passed."
