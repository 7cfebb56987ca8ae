#!/usr/bin/env bash
# Builds every configuration and runs every test: native (dev), AddressSanitizer + UBSan with
# the buffer pattern (asan), the Windows build in the host's C++ ABI under Wine (windows-msvc,
# which compares its results with the dev build's), ThreadSanitizer on first imports from eight
# threads (tsan), a short run of each fuzz target, and valgrind memcheck over the import suites
# and the corpus (memcheck). Prints the time of each step at the end.
# Usage: scripts/test-all.sh            (from anywhere; installs what is missing first)
# Environment: CORVELLE_JOBS, the builds' and tests' parallel jobs (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs="${CORVELLE_JOBS:-$(nproc)}"
export CORVELLE_JOBS="$jobs" MEMCHECK_JOBS="${MEMCHECK_JOBS:-$jobs}"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-corvelle}"
# First use of a Wine prefix creates it; do it once up front, quietly.
# Debian's wine64 package keeps its loader in /usr/lib/wine.
export PATH="$PATH:/usr/lib/wine"
wine_loader=$(command -v wine || command -v wine64)
if [ ! -d "$WINEPREFIX" ]; then
  "$wine_loader" wineboot -i >/dev/null 2>&1 || true
fi

timings=()
started=$SECONDS
# The times so far, also when a step fails.
print_times() {
  echo "=== times"
  [ "${#timings[@]}" = 0 ] || printf '%s\n' "${timings[@]}"
  printf '%-20s %5d s\n' "total" $((SECONDS - started))
}
trap print_times EXIT
# Runs a command and notes how long it took under `label`.
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%-20s %5d s' "$label" $((SECONDS - start)))")
}

run_preset() {
  local preset=$1
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  timed "$preset build" cmake --build --preset "$preset" -j"$jobs"
  echo "=== ${preset}: tests"
  timed "$preset tests" ctest --preset "$preset" -j"$jobs"
}

run_preset dev
run_preset asan
# The Windows build needs Microsoft's STL beside the repository; without it, it is skipped.
if [ -f ../shared/toolchain/msvc-stl/stl/inc/yvals_core.h ]; then
  run_preset windows-msvc
else
  echo "=== windows-msvc: skipped, Microsoft's STL is not at ../shared/toolchain/msvc-stl"
fi
run_preset tsan

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "=== fuzz: smoke runs"
  timed "fuzz smoke" scripts/fuzz-smoke.sh
fi

run_preset memcheck

echo "All builds and tests passed."
