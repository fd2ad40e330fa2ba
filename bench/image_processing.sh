#!/usr/bin/env bash
# Resizing and baking as whole processes beside reference tools on the same photo-like source,
# interleaved pairs in one run (bench/pairs.py):
#   resize 16384×8192 → 8192 at Q85 (4:2:0, baseline, no metadata)  vs `vips thumbnail`  (goal ≤ 1.0×)
#                                                                   vs ImageMagick `convert -resize`
#   bake of 10 blur + 10 pixelate + 10 solid regions   vs the same bake with no regions (decode + re-encode)
#   peak memory of the bake against the decoded picture
# Environment: BENCH_QUICK=1 (8192×4096 source, 5 pairs), BENCH_PAIRS (default 7), TRELLUNA_BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
prog=$build/bench/image_processing_bench
[[ -x $prog ]] || { echo "missing $prog: build first (needs Google Benchmark's package for bench/)"; exit 1; }
w=16384 h=8192 target=8192
if [[ ${BENCH_QUICK:-} == 1 ]]; then w=8192 h=4096 target=4096; export BENCH_PAIRS=${BENCH_PAIRS:-5}; fi
work=$(mktemp -d /tmp/trelluna-image-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
src=$work/pano.jpg
"$prog" make-photo "$src" "$w" "$h"
echo "$(nproc) cores; both sides use libvips' default thread count (ours decodes JPEG on one more reader thread)"

# ImageMagick's policy on Debian refuses a 16K panorama; the reference run gets limits that fit it.
cat >"$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML

pairs=(python3 "$root/bench/pairs.py")
"${pairs[@]}" --name "resize ${w}→${target} Q85 vs vips thumbnail" \
  --ours "'$prog' resize '$src' '$work/ours.jpg' $target 85" \
  --ref "vips thumbnail '$src' '$work/vips.jpg[Q=85,strip]' $target --size down"
# Same work on both sides: the outputs must be the same bytes.
cmp -s "$work/ours.jpg" "$work/vips.jpg" && echo "outputs byte-identical" || { echo "outputs differ from vips thumbnail's"; exit 1; }
"${pairs[@]}" --name "resize ${w}→${target} Q85 vs ImageMagick convert" --pairs 5 \
  --ours "'$prog' resize '$src' '$work/ours.jpg' $target 85" \
  --ref "MAGICK_CONFIGURE_PATH='$work' convert '$src' -resize ${target}x${target} -quality 85 -sampling-factor 2x2 -strip '$work/im.jpg'"
"${pairs[@]}" --name "bake of 30 regions vs decode + re-encode (both ours)" \
  --ours "'$prog' bake '$src'" --ref "'$prog' plain '$src'" | tee "$work/bake.txt"
python3 - "$work/bake.txt" "$w" "$h" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
peak = float(re.search(r"ours .* peak (\d+) MiB", text).group(1))
decoded = int(sys.argv[2]) * int(sys.argv[3]) * 3 / 2**20
print(f"peak memory of the bake {peak:.0f} MiB = {peak / decoded:.2f} x the decoded picture ({decoded:.0f} MiB; goal ≤ 3)")
print(f"RATIO\tbake peak memory vs the decoded picture\t{peak / decoded:.3f}\t\t\t{peak:.0f}\t{decoded:.0f}\tMiB\t\t")
PY
