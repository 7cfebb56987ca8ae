#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz target for a short
# while on its seed corpus, all at once; fails on any crash, leak, timeout or out-of-memory.
# The whole-cycle fuzzer runs twice side by side: at the machine's widest instruction-set level
# and at the plainest (CORVELLE_SIMD=baseline), the kernels that a build without SIMD ships.
#
# Usage: scripts/fuzz-smoke.sh [SECONDS]      (default 60 for each run)
# Environment: CORVELLE_CORPUS_DIR (default ../shared/corpus), FUZZ_BUILD_DIR (default
# build/fuzz; another folder is configured with the fuzz preset's cache variables),
# CORVELLE_JOBS (the build's parallel jobs; default: the processors).
#
# The whole-cycle fuzzer takes the file object's convention for reads cut short by the end of
# the file from the lowest bit of each input's last byte, so a run covers both conventions.
# Seeds are generated here, into the build folder, and never committed:
#   whole_cycle_fuzzer  the third-party corpus (valid/, refused/, malformed/) and the crafted
#                       fixtures that corvelle_fuzz_seeds writes;
#   tiff_facts_fuzzer   the same files (corvelle-host's own header and directory reader);
#   any other target    BUILD/seeds/<target> when something has filled it, else nothing.
# Findings land in BUILD/fuzz-artifacts/<target>-crash-... (<target>-baseline-crash-... for the
# plainest level's run); reproduce one with
#   BUILD/bin/<target> BUILD/fuzz-artifacts/<file>     (CORVELLE_SIMD=baseline for the latter)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
corpus="${CORVELLE_CORPUS_DIR:-../shared/corpus}"

if [ "$build" = "build/fuzz" ]; then
  cmake --preset fuzz >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCORVELLE_BUILD_TESTS=OFF -DCORVELLE_BUILD_FUZZERS=ON \
    -DCORVELLE_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j"${CORVELLE_JOBS:-$(nproc)}"

seeds="$build/seeds"
work="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$seeds" "$work" "$artifacts"

# Whole-cycle seeds: regenerated every run so that they follow the fixtures and the corpus.
rm -rf "$seeds/whole_cycle_fuzzer"
"$build/bin/corvelle_fuzz_seeds" "$seeds/whole_cycle_fuzzer" >/dev/null
if [ -d "$corpus" ]; then
  for folder in valid refused malformed; do
    [ -d "$corpus/$folder" ] || continue
    for file in "$corpus/$folder"/*; do
      [ -f "$file" ] && cp "$file" "$seeds/whole_cycle_fuzzer/corpus-$folder-$(basename "$file")"
    done
  done
else
  echo "note: no corpus at $corpus; the whole-cycle fuzzer starts from the crafted seeds only"
fi
rm -rf "$seeds/tiff_facts_fuzzer"
cp -r "$seeds/whole_cycle_fuzzer" "$seeds/tiff_facts_fuzzer"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Each run: its target, and the CORVELLE_SIMD level it runs at (empty: the machine's own).
runs=()
for fuzzer in "$build"/bin/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  runs+=("$name:")
  [ "$name" = whole_cycle_fuzzer ] && runs+=("$name:baseline")
done
if [ "${#runs[@]}" = 0 ]; then
  echo "no fuzz targets were built in $build"
  exit 1
fi

pids=()
labels=()
for run in "${runs[@]}"; do
  name="${run%%:*}"
  level="${run#*:}"
  label="$name${level:+-$level}"
  mkdir -p "$work/$label"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -max_len=262144
        -print_final_stats=1 -artifact_prefix="$artifacts/$label-")
  dict="fuzz/${name%_fuzzer}.dict"
  case "$name" in
    whole_cycle_fuzzer | tiff_facts_fuzzer) dict=fuzz/tiff.dict ;;
  esac
  [ -f "$dict" ] && args+=(-dict="$dict")
  dirs=("$work/$label")
  [ -d "$seeds/$name" ] && dirs+=("$seeds/$name")
  echo "=== $label: ${seconds}s${level:+ at CORVELLE_SIMD=$level}"
  (
    if [ -n "$level" ]; then export CORVELLE_SIMD="$level"; else unset CORVELLE_SIMD; fi
    exec "$build/bin/$name" "${args[@]}" "${dirs[@]}"
  ) >"$build/$label.log" 2>&1 &
  pids+=("$!")
  labels+=("$label")
done

status=0
for i in "${!pids[@]}"; do
  label="${labels[$i]}"
  if ! wait "${pids[$i]}"; then
    echo "FAILED: $label (log: $build/$label.log, artifacts: $artifacts/)"
    grep -E "ERROR|SUMMARY|whole-cycle fuzzer|Test unit written" "$build/$label.log" | head -20 || true
    status=1
  else
    echo "--- $label"
    grep -E "^#[0-9]+.*(DONE|cov:)" "$build/$label.log" | tail -1 || true
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$label.log" || true
  fi
done
exit "$status"
