#!/usr/bin/env bash
# Export asset pass (resize + re-encode, mobile variants, thumbnails; 8 workers) against the same
# work done by the vips command line over the same files with xargs -P 8. Also reports the
# export's peak memory against the largest decoded image.
#   bench/export_assets.sh [count8k] [count16k]      (defaults: 20 and 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
n8=${1:-20}
n16=${2:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src"

# Textured panoramas: noise enlarged, so they compress like photographs rather than flat colour.
vips gaussnoise "$work/n.v" 2048 1024 --mean 128 --sigma 40
vips bandjoin "$work/n.v $work/n.v $work/n.v" "$work/n3.v"
vips cast "$work/n3.v" "$work/seed.v" uchar
vips resize "$work/seed.v" "$work/p8k.jpg[Q=90]" 4
vips resize "$work/seed.v" "$work/p16k.jpg[Q=90]" 8
for i in $(seq "$n8"); do cp "$work/p8k.jpg" "$src/p8k_$i.jpg"; done
for i in $(seq "$n16"); do cp "$work/p16k.jpg" "$src/p16k_$i.jpg"; done

python3 - "$src" "$work" >"$work/args.json" <<'PY'
import json, os, sys
src, work = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(src))
ids = [f"a_{i}" for i in range(len(names))]
print(json.dumps({"args": {
    "outputPath": os.path.join(work, "site"), "mode": "webserver", "tourJson": "{}",
    "skinCss": "", "htmlTemplate": "{{TOUR_JSON}}", "runtimeJs": "", "threeJs": "",
    "assetSources": [{"id": i, "fileName": n, "sourcePath": os.path.join(src, n)} for i, n in zip(ids, names)],
    "maxImageSize": 6144, "jpegQuality": 85, "imageFormat": "jpeg", "exportThreads": 8,
    "generateMobileImages": True, "mobileImageMaxSize": 2048, "mobileImageQuality": 70,
    "panoramaAssetIds": ids, "thumbnailNeededAssetIds": ids}}))
PY

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
start=$(date +%s.%N)
/usr/bin/time -f "%M" -o "$work/mem" "$build/tl-invoke" export_tour <"$work/args.json" >/dev/null
ours=$(python3 -c "import time; print(time.time() - $start)")
peak_kb=$(cat "$work/mem")

ref=$work/ref
mkdir -p "$ref"
start=$(date +%s.%N)
ls "$src" | xargs -P 8 -I{} sh -c '
  vips thumbnail "$0/{}" "$1/main_{}[Q=85,strip]" 6144 --size down &&
  vips thumbnail "$0/{}" "$1/mobile_{}[Q=70,strip]" 2048 --size down &&
  vips thumbnail "$0/{}" "$1/thumb_{}[Q=70,strip]" 320 --size down' "$src" "$ref"
theirs=$(python3 -c "import time; print(time.time() - $start)")

python3 - "$ours" "$theirs" "$peak_kb" "$n8" "$n16" <<'PY'
import sys
ours, theirs, peak_kb, n8, n16 = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
largest = (16384 * 8192 * 3) if int(n16) else (8192 * 4096 * 3)
print(f"export asset pass ({n8} x 8K, {n16} x 16K, 8 workers)  ours {ours:.1f} s  vips CLI {theirs:.1f} s  ratio {ours/theirs:.2f}")
print(f"export peak memory  {peak_kb/1024:.0f} MiB = {peak_kb*1024/largest:.2f} x the largest decoded image ({largest/2**20:.0f} MiB), {peak_kb*1024/largest/8:.2f} x per worker")
PY
