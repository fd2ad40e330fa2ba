#!/usr/bin/env bash
# Peak memory of the export asset pass (folder, archive and single-file modes; main file 6144 px Q85,
# mobile variant 2048 px Q70, thumbnail 320 px Q70; 8 workers) at 10, 40 and 160 photo-like 8K
# sources, beside libvips in-process making the same files 8 at a time. The goal is a peak flat in
# the number of images: the 160/10 ratio of ours near the reference's.
#   bench/export_memory.sh [counts…]      (defaults: 10 40 160; BENCH_QUICK=1: 4K sources;
#                                          BENCH_MODES: a subset of "folder zip singlefile")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
prog=$build/bench/image_processing_bench
counts=(${@:-10 40 160})
if [[ ${BENCH_QUICK:-} == 1 ]]; then w=4096 h=2048; else w=8192 h=4096; fi
read -r -a modes <<<"${BENCH_MODES:-folder zip singlefile}"
work=$(mktemp -d /tmp/trelluna-export-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data

# Four sources of their own, linked under as many names as needed: what is measured is what the
# pass keeps per image, not the page cache.
mkdir -p "$work/gen"
for i in 1 2 3 4; do "$prog" make-photo "$work/gen/p$i.jpg" "$w" "$h" >/dev/null; done

peak() { /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null; cat "$work/mem"; }
declare -A first
for n in "${counts[@]}"; do
  src=$work/src$n
  mkdir -p "$src"
  for i in $(seq "$n"); do ln "$work/gen/p$(( (i - 1) % 4 + 1 )).jpg" "$src/pano_$i.jpg"; done
  for mode in "${modes[@]}"; do
    python3 - "$src" "$work" "$mode" >"$work/args.json" <<'PY'
import json, os, sys
src, work, mode = sys.argv[1:4]
names = sorted(os.listdir(src))
ids = [f"a_{i}" for i in range(len(names))]
tour = {"scenes": [{"p": f"images/{i}_{n}"} for i, n in zip(ids, names)]}
print(json.dumps({"args": {
    "outputPath": os.path.join(work, "out.html" if mode == "singlefile" else "out"),
    "mode": "singlefile" if mode == "singlefile" else "webserver", "zipOutput": mode == "zip",
    "tourJson": json.dumps(tour), "skinCss": "", "htmlTemplate": "<style>{{SKIN_CSS}}</style><script>{{TOUR_JSON}}</script>{{RUNTIME_TAG}}", "runtimeJs": "", "threeJs": "",
    "assetSources": [{"id": i, "fileName": n, "sourcePath": os.path.join(src, n)} for i, n in zip(ids, names)],
    "maxImageSize": 6144, "jpegQuality": 85, "imageFormat": "jpeg", "exportThreads": 8,
    "generateMobileImages": True, "mobileImageMaxSize": 2048, "mobileImageQuality": 70,
    "panoramaAssetIds": ids, "thumbnailNeededAssetIds": ids}}))
PY
    rm -rf "$work/out" "$work/out.zip" "$work/out.html"
    ours=$(peak "$build/tl-invoke" export_tour <"$work/args.json")
    rm -rf "$work/ref" && mkdir -p "$work/ref"
    ref=$(peak "$prog" vips-thumbnails "$work/ref" 8 "$src"/*)
    first[$mode]=${first[$mode]:-$ours}
    python3 - "$n" "$mode" "$ours" "$ref" "${first[$mode]}" "${counts[0]}" <<'PY'
import sys
n, mode, ours, ref, first, n0 = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6]), sys.argv[6]
print(f"{n:>4} images, {mode:<10}: ours {ours / 1024:.0f} MiB, libvips in-process {ref / 1024:.0f} MiB, "
      f"ratio {ours / ref:.2f}; ours {ours / first:.2f}x its peak at {n0} images")
print(f"RATIO\texport peak memory, {n} images, {mode} vs libvips in-process\t{ours / ref:.3f}\t\t\t"
      f"{ours / 1024:.0f}\t{ref / 1024:.0f}\tMiB\t1\t")
PY
  done
  rm -rf "$src"
done
