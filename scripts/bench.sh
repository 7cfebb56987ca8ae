#!/usr/bin/env bash
# Builds the bench preset (optimised, with the plug-in beside the benchmark in build/bench/bin)
# and runs the benchmark: Corvelle against its peers, with the shares of its cycle; the tables
# come last.
#
# Usage: scripts/bench.sh [OPTIONS...]            the full run (options of corvelle_bench, e.g.
#                                                 --only=rgb8-lzw-photo --repetitions=21)
#        scripts/bench.sh --ab OTHER [OPTIONS...]  A/B: this tree's plug-in (A) against OTHER (B),
#                                                 interleaved, both medians and B / A per file
#        scripts/bench.sh --ab-base OTHER [...]    the same with OTHER as A and this tree as B, so
#                                                 that B / A is this tree's change over OTHER
#        scripts/bench.sh --callgrind [--ab OTHER | --ab-base OTHER] [FILE NAME...]
#                                                 instructions per output pixel of one import of
#                                                 each file (default: every file) under callgrind
# OTHER is a plug-in library file (…/libcorvelle.so), a build folder holding bin/libcorvelle.so,
# a source tree (another worktree) or a git revision of this repository (main, HEAD~1, a hash).
# A source tree or revision is built here, in build/bench-ab/, never in the other tree.
# (from anywhere; installs what is missing first, the benchmark's peers included)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

ab=""
base=0
callgrind=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ab) ab=${2:?--ab needs a library, folder or revision}; shift 2 ;;
    --ab=*) ab=${1#--ab=}; shift ;;
    --ab-base) ab=${2:?--ab-base needs a library, folder or revision}; base=1; shift 2 ;;
    --ab-base=*) ab=${1#--ab-base=}; base=1; shift ;;
    --callgrind) callgrind=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

scripts/install-deps.sh --bench
cmake --preset bench >/dev/null
# The build's output goes to a log, shown only when the build fails, so the run reads cleanly.
if ! cmake --build --preset bench -j"$jobs" >build/bench/build.log 2>&1; then
  cat build/bench/build.log
  exit 1
fi
bin=build/bench/bin

# Builds the plug-in of source tree $1 into build folder $2 (optimised, as the bench preset
# builds it) and prints the library's path.
build_plugin() {
  local src=$1 dir=$2
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVELLE_BUILD_TESTS=OFF \
    -DCORVELLE_BUILD_BENCH=OFF -DCORVELLE_BUILD_FUZZERS=OFF >/dev/null
  if ! cmake --build "$dir" --target corvelle -j"$jobs" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    exit 1
  fi
  echo "$dir/bin/libcorvelle.so"
}

# The path of plug-in B for $ab.
plugin_b() {
  if [ -f "$ab" ]; then
    realpath "$ab"
  elif [ -d "$ab" ] && [ -f "$ab/bin/libcorvelle.so" ]; then
    realpath "$ab/bin/libcorvelle.so"
  elif [ -d "$ab" ] && [ -f "$ab/CMakeLists.txt" ]; then
    local src
    src=$(realpath "$ab")
    build_plugin "$src" "$root/build/bench-ab/tree$(echo "$src" | tr '/' '_')"
  elif commit=$(git rev-parse --verify --quiet "$ab^{commit}"); then
    local src="$root/build/bench-ab/$commit/src"
    if [ ! -f "$src/CMakeLists.txt" ]; then
      rm -rf "$src"
      mkdir -p "$src"
      git archive "$commit" | tar -x -C "$src"
    fi
    build_plugin "$src" "$root/build/bench-ab/$commit/build"
  else
    echo "--ab $ab: not a library, a build folder, a source tree nor a revision" >&2
    exit 2
  fi
}

# Plug-ins A and B (B empty: no A/B).
a=$root/$bin/libcorvelle.so
b=""
if [ -n "$ab" ]; then
  other=$(plugin_b)
  if [ "$base" -eq 1 ]; then
    b=$a
    a=$other
  else
    b=$other
  fi
  echo "A: $a" >&2
  echo "B: $b" >&2
fi

if [ "$callgrind" -eq 0 ]; then
  if [ -n "$b" ]; then
    exec "$bin/corvelle_bench" --plugin="$a" --plugin-b="$b" ${args[@]+"${args[@]}"}
  fi
  exec "$bin/corvelle_bench" ${args[@]+"${args[@]}"}
fi

# Callgrind: instruction counts do not depend on the load of the machine, so the imports run
# several at a time.
files=build/bench/files
mkdir -p "$files"
if [ ${#args[@]} -eq 0 ]; then
  mapfile -t names < <("$bin/corvelle_bench" --list)
else
  names=("${args[@]}")
fi
only=$(IFS=,; echo "${names[*]}")
"$bin/corvelle_bench" --files-dir="$files" --only="$only" --write-only 2>/dev/null ||
  "$bin/corvelle_bench" --files-dir="$files" --only="$only" --write-only

sides=(A)
[ -n "$b" ] && sides+=(B)
out=build/bench/callgrind
mkdir -p "$out"
# One import of file $1 by plug-in side $2 under callgrind. The driver imports the file twice;
# only the second import (MeasuredImport) is counted, so the once-per-process work (loading,
# suite acquisition, symbol binding) is left out. Writes "instructions pixels" to $out/$1.$2.
count() {
  local name=$1 side=$2 plugin=$a
  [ "$side" = B ] && plugin=$b
  local profile=$out/callgrind.out.$name.$side
  local pixels
  pixels=$(valgrind --tool=callgrind --toggle-collect='corvelle::bench::MeasuredImport*' \
    --callgrind-out-file="$profile" "$bin/corvelle_import_once" --plugin="$plugin" \
    "$files/$name.tif" 2>/dev/null | sed -n 's/.*imported \([0-9]*\) pixels.*/\1/p')
  echo "$(sed -n 's/^summary: *//p' "$profile") $pixels" >"$out/$name.$side"
}
running=0
for name in "${names[@]}"; do
  for side in "${sides[@]}"; do
    count "$name" "$side" &
    running=$((running + 1))
    if [ "$running" -ge 4 ]; then
      wait -n
      running=$((running - 1))
    fi
  done
done
wait

if [ ${#names[@]} -eq 1 ]; then
  callgrind_annotate "$out/callgrind.out.${names[0]}.A" 2>/dev/null | sed -n '/file:function/,/^$/p'
fi
echo "Instructions per output pixel, one import under callgrind (heap as in the benchmark)"
if [ -n "$b" ]; then
  echo "  A = $a"
  echo "  B = $b"
  printf '%-30s %14s %10s %9s %9s %6s\n' file "instructions" pixels "A I/px" "B I/px" "B/A"
else
  printf '%-30s %14s %10s %9s\n' file "instructions" pixels "I/px"
fi
for name in "${names[@]}"; do
  read -r ia pa <"$out/$name.A"
  if [ -n "$b" ]; then
    read -r ib pb <"$out/$name.B"
    awk -v n="$name" -v i="$ia" -v p="$pa" -v j="$ib" 'BEGIN {
      printf "%-30s %14d %10d %9.1f %9.1f %6.3f\n", n, i, p, i / p, j / p, j / i }'
  else
    awk -v n="$name" -v i="$ia" -v p="$pa" 'BEGIN {
      printf "%-30s %14d %10d %9.1f\n", n, i, p, i / p }'
  fi
done
echo "callgrind profiles: $out/callgrind.out.FILE.SIDE (callgrind_annotate FILE)"
