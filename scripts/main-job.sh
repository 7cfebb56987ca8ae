#!/usr/bin/env bash
# The main job: builds what it runs (release preset: the plug-in, the stand-in libraries,
# corvelle-host and the bundled sample; not the tests), then imports the sample TIFF with the
# command-line host, printing what the host learns and writing a PNG.
# Usage: scripts/main-job.sh            (from anywhere; installs what is missing first)
# Environment: CORVELLE_JOBS, the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"${CORVELLE_JOBS:-$(nproc)}" \
  --target corvelle kavo lunetta pictura ristra corvelle-host corvelle_sample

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
