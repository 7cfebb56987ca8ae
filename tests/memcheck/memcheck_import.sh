#!/usr/bin/env bash
# corvelle-host import of every file under the corpus folders, each under valgrind memcheck,
# several at a time, in each frame format. Fails when memcheck reports an error for any file
# (a read of bytes never written, a bad free, a leak) or when corvelle-host crashes; a refused
# or failed import (exit status 1) is an answer like any other.
#
# Usage: memcheck_import.sh VALGRIND_COMMAND... -- CORVELLE_HOST CORPUS_DIR WORK_DIR
# Environment: CORVELLE_SIMD (the level, passed on), MEMCHECK_JOBS (default: the processors).
set -euo pipefail

valgrind=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do valgrind+=("$1"); shift; done
shift
host="$1" corpus="$2" work="$3"
# The exit status memcheck gives a run with errors; the valgrind command sets it the same way.
readonly memcheck_status=99

if [ ! -d "$corpus" ]; then
  echo "skipped: no corpus at $corpus"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

files=()
for folder in valid refused malformed; do
  [ -d "$corpus/$folder" ] || continue
  for file in "$corpus/$folder"/*; do
    [ -f "$file" ] && files+=("$file")
  done
done
if [ "${#files[@]}" = 0 ]; then
  echo "skipped: no files in $corpus/{valid,refused,malformed}"
  exit 77
fi

# One import: NAME FORMAT; writes WORK/NAME.FORMAT.log and, on a finding, WORK/NAME.FORMAT.bad.
run_one() {
  local file=$1 format=$2
  local stem
  stem="$work/$(basename "$(dirname "$file")")-$(basename "$file").$format"
  local status=0
  "${valgrind[@]}" --log-file="$stem.log" "$host" import --format "$format" "$file" \
    "$stem.pam" >"$stem.out" 2>&1 || status=$?
  rm -f "$stem.pam"
  case "$status" in
    0 | 1) ;;
    "$memcheck_status") echo "memcheck errors" >"$stem.bad" ;;
    *) echo "exit status $status" >"$stem.bad" ;;
  esac
}
export -f run_one
export work host memcheck_status
export VALGRIND_WORDS="${valgrind[*]}"

jobs="${MEMCHECK_JOBS:-$(nproc)}"
for file in "${files[@]}"; do
  printf '%s\0%s\0' "$file" bgra "$file" Bgra
done | xargs -0 -n 2 -P "$jobs" bash -c 'valgrind=($VALGRIND_WORDS); run_one "$0" "$1"'

bad=("$work"/*.bad)
if [ ! -e "${bad[0]}" ]; then
  echo "memcheck: no errors in ${#files[@]} files x 2 formats (CORVELLE_SIMD=${CORVELLE_SIMD:-unset})"
  exit 0
fi
echo "memcheck: ${#bad[@]} of $(( ${#files[@]} * 2 )) imports with findings" \
     "(CORVELLE_SIMD=${CORVELLE_SIMD:-unset}):"
for mark in "${bad[@]}"; do
  stem="${mark%.bad}"
  echo "--- $(basename "$stem"): $(cat "$mark") (log: $stem.log)"
  # The first frames of each error, which name the functions.
  grep -E '^==[0-9]+== (   (at|by) |[A-Z][a-z]+.*(uninitialised|Invalid|definitely|indirectly))' \
    "$stem.log" | head -12 || true
done
exit 1
