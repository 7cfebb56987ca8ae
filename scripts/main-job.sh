#!/usr/bin/env bash
# The main job: builds Corvelle (release), then imports the bundled sample TIFF with the
# command-line host, printing what the host learns and writing a PNG.
# Usage: scripts/main-job.sh            (from anywhere; installs what is missing first)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

bin=build/release/bin
out="$PWD/build/release/sample.png"
"$bin/corvelle-host" info "$bin/sample.tif"
"$bin/corvelle-host" import "$bin/sample.tif" "$out"
echo "Wrote $out"
