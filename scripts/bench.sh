#!/usr/bin/env bash
# Builds, then runs every benchmark: the programs in build/bench/*_bench and the
# scripts that time a whole job beside a reference tool (bench/*.sh). Each prints its own lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TRELLUNA_BUILD_DIR=${TRELLUNA_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
shopt -s nullglob
for prog in "$TRELLUNA_BUILD_DIR"/bench/*_bench; do
  echo "== $(basename "$prog")"
  "$prog"
done
echo "== project-store"; node "$root/bench/project-store.bench.mjs"
for script in "$root"/bench/*.sh; do
  echo "== $(basename "$script" .sh)"
  bash "$script"
done
