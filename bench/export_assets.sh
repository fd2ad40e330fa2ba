#!/usr/bin/env bash
# Export asset pass (main file 6144 px Q85, mobile variant 2048 px Q70, thumbnail 320 px Q70, all
# JPEG without metadata; 8 workers) against the vips command line making the same files from the
# same photo-like sources with xargs -P 8, as whole processes in interleaved pairs (goal ≤ 0.9×).
# Also our peak memory per worker against the largest single vips process (goal ≤ 1.5×).
#   bench/export_assets.sh [count8k] [count16k]      (defaults: 8 and 2; BENCH_QUICK=1: 4 and 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
if [[ ${BENCH_QUICK:-} == 1 ]]; then n8=${1:-4} n16=${2:-1}; export BENCH_PAIRS=${BENCH_PAIRS:-5}; else n8=${1:-8} n16=${2:-2}; fi
work=$(mktemp -d /tmp/trelluna-export-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src"

# Each source is generated on its own: no two files share their bytes.
for i in $(seq "$n8"); do "$build/bench/image_processing_bench" make-photo "$src/p8k_$i.jpg" 8192 4096; done
for i in $(seq "$n16"); do "$build/bench/image_processing_bench" make-photo "$src/p16k_$i.jpg" 16384 8192; done

python3 - "$src" "$work" >"$work/args.json" <<'PY'
import json, os, sys
src, work = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(src))
ids = [f"a_{i}" for i in range(len(names))]
print(json.dumps({"args": {
    "outputPath": os.path.join(work, "site"), "mode": "webserver", "tourJson": "{}",
    "skinCss": "", "htmlTemplate": "<style>{{SKIN_CSS}}</style><script>{{TOUR_JSON}}</script>{{RUNTIME_TAG}}", "runtimeJs": "", "threeJs": "",
    "assetSources": [{"id": i, "fileName": n, "sourcePath": os.path.join(src, n)} for i, n in zip(ids, names)],
    "maxImageSize": 6144, "jpegQuality": 85, "imageFormat": "jpeg", "exportThreads": 8,
    "generateMobileImages": True, "mobileImageMaxSize": 2048, "mobileImageQuality": 70,
    "panoramaAssetIds": ids, "thumbnailNeededAssetIds": ids}}))
PY

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
ref=$work/ref
cat "$src"/* >/dev/null  # the same warm page cache for both sides
python3 "$root/bench/pairs.py" --name "export asset pass ($n8 x 8K + $n16 x 16K, 8 workers) vs vips CLI with xargs -P 8" \
  --setup "rm -rf '$work/site' '$ref' && mkdir -p '$ref'" \
  --ours "'$build/tl-invoke' export_tour <'$work/args.json'" \
  --ref "ls '$src' | xargs -P 8 -I{} sh -c '
    vips thumbnail \"\$0/{}\" \"\$1/main_{}[Q=85,strip]\" 6144 --size down &&
    vips thumbnail \"\$0/{}\" \"\$1/mobile_{}[Q=70,strip]\" 2048 --size down &&
    vips thumbnail \"\$0/{}\" \"\$1/thumb_{}[Q=70,strip]\" 320 --size down' '$src' '$ref'" \
  --ours-peak-per 8
