#!/usr/bin/env bash
# Runs every benchmark of bench/ (scripts that time a job beside reference tools, and Google
# Benchmark binaries) against the current build and prints their tables.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TRELLUNA_BUILD_DIR=${TRELLUNA_BUILD_DIR:-$root/build}
status=0
shopt -s nullglob
for script in "$root"/bench/*_bench.sh; do
  echo "== $(basename "$script")"
  "$script" || status=1
done
for binary in "$TRELLUNA_BUILD_DIR"/bench/*_bench; do
  [[ -x $binary ]] || continue
  echo "== $(basename "$binary")"
  "$binary" || status=1
done
exit $status
