#!/usr/bin/env bash
# Builds the bench preset (optimised, with the plug-in beside the benchmark in build/bench/bin)
# and runs the benchmark against libtiff; the summary table comes last.
# Usage: scripts/bench.sh [BENCHMARK OPTIONS...]   e.g. --benchmark_filter=lzw --only=rgb8-lzw-photo
#        scripts/bench.sh --callgrind [FILE NAME]  instructions per output pixel of one import
#                                                  (default rgb8-lzw-photo) under callgrind
# (from anywhere; installs what is missing first)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"
bin=build/bench/bin

if [ "${1:-}" != "--callgrind" ]; then
  exec "$bin/corvelle_bench" "$@"
fi

name=${2:-rgb8-lzw-photo}
files=build/bench/files
out=build/bench/callgrind.out.$name
mkdir -p "$files"
"$bin/corvelle_bench" --files-dir="$files" --only="$name" --write-only
# The driver imports the file twice; only the second import (MeasuredImport) is counted, so
# the once-per-process work (loading, suite acquisition, symbol binding) is left out.
valgrind --tool=callgrind --toggle-collect='corvelle::bench::MeasuredImport*' \
  --callgrind-out-file="$out" "$bin/corvelle_import_once" "$files/$name.tif" 2>/dev/null
instructions=$(sed -n 's/^summary: *//p' "$out")
pixels=$("$bin/corvelle_import_once" "$files/$name.tif" | sed -n 's/.*imported \([0-9]*\) pixels.*/\1/p')
callgrind_annotate "$out" 2>/dev/null | sed -n '/file:function/,/^$/p'
awk -v i="$instructions" -v p="$pixels" -v n="$name" \
  'BEGIN { printf "%s: %d instructions for %d output pixels = %.1f instructions per pixel\n", n, i, p, i / p }'
echo "callgrind profile: $out (callgrind_annotate $out)"
