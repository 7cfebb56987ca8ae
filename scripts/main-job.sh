#!/usr/bin/env bash
# The main job: builds Corvelle (release preset), then imports the bundled sample TIFF with the
# command-line host, printing what the host learns and writing a PNG.
# Usage: scripts/main-job.sh            (from anywhere; installs what is missing first)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

bin=build/release/bin
sample="$bin/sample.tif"
out="$PWD/build/release/sample.png"
if [ ! -f "$sample" ]; then
  echo "main-job: $sample was not generated (is libtiff installed?)" >&2
  exit 1
fi
"$bin/corvelle-host" info "$sample"
"$bin/corvelle-host" import "$sample" "$out"
echo "The sample picture, imported through the plug-in, is at: $out"
