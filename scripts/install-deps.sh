#!/usr/bin/env bash
# Installs the Debian packages Corvelle needs to build and test, when any is missing.
# Usage: scripts/install-deps.sh [--bench]
#   --bench  also the benchmark's optional peers (libavcodec and libswscale, with pkg-config to
#            find them); scripts/bench.sh asks for them, CI does not need them
# Runs as root (or with sudo available); does nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake clang llvm lld
  libgtest-dev googletest
  libtiff-dev libtiff-tools libpng-dev
  clang-19 lld-19 llvm-19 libwine-dev wine64 mingw-w64-x86-64-dev
  libclang-rt-14-dev valgrind python3 file
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(pkg-config libavcodec-dev libavutil-dev libswscale-dev)
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--bench]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
