#!/usr/bin/env bash
# Builds, then runs every benchmark in bench/ (each times our job beside a reference in the same
# run, in interleaved pairs) and ends with one table of the ratios they report.
# Environment: BENCH_QUICK=1 for smaller inputs and 5 pairs; BENCH_PAIRS (default 7).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TRELLUNA_BUILD_DIR=${TRELLUNA_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
run() { # label command…
  echo "== $1"
  shift
  if ! "$@" 2>&1 | tee -a "$log"; then echo "!! failed: $*"; failed=1; fi
}
run image_processing bash "$root/bench/image_processing.sh"
run export_assets bash "$root/bench/export_assets.sh"
run export_memory bash "$root/bench/export_memory.sh"
run singlefile_export bash "$root/bench/singlefile_export.sh"
run project_io bash "$root/bench/project_io_bench.sh"
run preview_server bash "$root/bench/preview_server.sh"
run runtime_viewer node "$root/bench/runtime-viewer.bench.mjs"
run runtime_components node "$root/bench/runtime-components.bench.mjs"
run project_store node "$root/bench/project-store.bench.mjs"
run scenes_canvas node "$root/bench/scenes-canvas.bench.mjs"
run editor_scale node "$root/bench/editor-scale.bench.mjs"
run scenes_autolink node "$root/bench/scenes-autolink.bench.mjs"
run unlock node "$root/bench/unlock.bench.mjs"
run exported_page node "$root/bench/exported-page.bench.mjs"
run export_build node "$root/bench/export-build.bench.mjs"
run hotspots_bulk node "$root/bench/hotspots-bulk.bench.mjs"
run skin_layouts node "$root/bench/skin-layouts.bench.mjs"
run mosaic_bake node "$root/bench/mosaic-bake.bench.mjs"
run hotspots_richtext node "$root/bench/hotspots-richtext.bench.mjs"

python3 - "$log" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.startswith("RATIO\t")]
print("\n| measure | ratio (median) | spread of pairs | ours | reference | pairs |")
print("|---|---|---|---|---|---|")
for r in rows:
    r += [""] * (10 - len(r))
    _, name, med, lo, hi, ours, ref, unit, pairs, note = r[:10]
    spread = f"{float(lo):.2f}–{float(hi):.2f}" if lo and hi else ""
    print(f"| {name}{' (' + note + ')' if note else ''} | {float(med):.2f} | {spread} | {ours} {unit} | {ref} {unit} | {pairs} |")
PY
exit $failed
