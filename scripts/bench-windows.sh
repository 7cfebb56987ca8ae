#!/usr/bin/env bash
# The Windows build in the host's ABI (windows-msvc preset) against the native release build:
# corvelle-host.exe bench under Wine and corvelle-host bench natively on the benchmark's files,
# interleaved (native, Windows, native, ...), with the median of each side's medians and the
# ratio Windows / native per file; beside them, each side's page faults per import after the
# first: the minor faults of a bench call of --repeat 13 less those of one of --repeat 3, over
# the 10 imports between them (the process's start, the file's first import and the exit cancel
# out).
#
# Usage: scripts/bench-windows.sh [--rounds N] [--repeat N] [--simd LEVEL] [--windows DIR]
#                                  [--jobs N] [FILE NAME...]
#   --rounds N     interleaved rounds per file (default 5)
#   --repeat N     timed runs per bench call (default 9)
#   --simd LEVEL   CORVELLE_SIMD for both sides (default: unset, the widest the machine has)
#   --windows DIR  the folder of the corvelle-host.exe to time (default: the windows-msvc
#                  preset's build/windows-msvc/bin)
#   --jobs N       build jobs (default: the processors, at most 8)
#   FILE NAME      benchmark file names without .tif (default: every file)
# Builds the bench and windows-msvc presets first; the files are written to build/bench/files.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
repeat=9
windows_bin=build/windows-msvc/bin
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --simd) export CORVELLE_SIMD=$2; shift 2 ;;
    --windows) windows_bin=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) names+=("$1"); shift ;;
  esac
done

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$jobs" >/dev/null
cmake --preset windows-msvc >/dev/null
cmake --build --preset windows-msvc -j"$jobs" >/dev/null

files=build/bench/files
mkdir -p "$files"
build/bench/bin/corvelle_bench --files-dir="$files" --write-only >/dev/null 2>&1
if [ ${#names[@]} -eq 0 ]; then
  for f in "$files"/*.tif; do names+=("$(basename "$f" .tif)"); done
fi

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-corvelle}"
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)

median_ms() { sed -n 's/.*"medianMs":\([0-9.]*\).*/\1/p'; }
# The minor page faults of one command, its output dropped (the rusage /usr/bin/time reports
# covers the command and every process it waited for: under Wine, the program's own process).
faults_file=$(mktemp)
trap 'rm -f "$faults_file"' EXIT
minor_faults() {
  /usr/bin/time -f %R -o "$faults_file" "$@" >/dev/null
  tail -n 1 "$faults_file"
}
# Page faults per import after the first: runs of fault_low and fault_high repetitions.
fault_low=3
fault_high=13
faults_per_import() {
  local low high
  low=$(minor_faults "$@" bench --repeat "$fault_low" "$file")
  high=$(minor_faults "$@" bench --repeat "$fault_high" "$file")
  # Rounded to the nearest whole fault; a run of fewer faults than the shorter one counts 0.
  awk -v a="$low" -v b="$high" -v n=$((fault_high - fault_low)) \
    'BEGIN { v = (b - a) / n; printf "%d", v < 0 ? 0 : int(v + 0.5) }'
}
printf '%-32s %12s %12s %8s %14s %15s\n' file native_ms windows_ms ratio native_faults windows_faults
for name in "${names[@]}"; do
  file="$files/$name.tif"
  native=()
  windows=()
  for _ in $(seq "$rounds"); do
    native+=("$(build/bench/bin/corvelle-host bench --repeat "$repeat" --json "$file" | median_ms)")
    windows+=("$("$wine" "$windows_bin/corvelle-host.exe" bench --repeat "$repeat" --json \
      "$file" | tr -d '\r' | median_ms)")
  done
  native_faults=$(faults_per_import build/bench/bin/corvelle-host)
  windows_faults=$(faults_per_import "$wine" "$windows_bin/corvelle-host.exe")
  python3 - "$name" "${native[*]}" "${windows[*]}" "$native_faults" "$windows_faults" <<'PY'
import statistics, sys
name, native, windows = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
n = statistics.median(float(v) for v in native)
w = statistics.median(float(v) for v in windows)
print(f"{name:32s} {n:12.3f} {w:12.3f} {w / n:8.3f} {sys.argv[4]:>14s} {sys.argv[5]:>15s}")
PY
done
