#!/usr/bin/env bash
# Project save and open, timed beside reference tools on the same files in the same run:
#   save  vs `zip -0 -r` and a plain `cp -r`
#   open  vs `unzip -o`
#   peak memory of our save and open (goal: under 100 MiB whatever the archive size)
#   open of archives with 5,000 and 20,000 small entries (should scale linearly)
# Environment: BENCH_PANO_MB (default 2048; BENCH_QUICK=1: 256) megabytes of panoramas, BENCH_DIR (default a new
# folder under /tmp, removed afterwards), TRELLUNA_BUILD_DIR (default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
invoke=$build/tl-invoke
[[ -x $invoke ]] || { echo "missing $invoke: build first (scripts/build.sh)"; exit 1; }
for tool in zip unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

pano_mb=${BENCH_PANO_MB:-2048}
[[ ${BENCH_QUICK:-} == 1 ]] && pano_mb=${BENCH_PANO_MB:-256}
work=${BENCH_DIR:-$(mktemp -d /tmp/trelluna-bench-XXXXXX)}
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/assets"
export XDG_CACHE_HOME=$work/xdg-cache XDG_CONFIG_HOME=$work/xdg-config XDG_DATA_HOME=$work/xdg-data

now() { date +%s.%N; }
# Runs a command, prints "<seconds> <peak KiB>".
measure() {
  local t0 t1 mem
  t0=$(now)
  /usr/bin/time -f %M -o "$work/time.out" "$@" >/dev/null
  t1=$(now)
  mem=$(tail -1 "$work/time.out")
  awk -v a="$t0" -v b="$t1" -v m="$mem" 'BEGIN { printf "%.3f %s\n", b - a, m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "generating ${pano_mb} MiB of panoramas and 300 small files in $work"
pano_count=$(( pano_mb / 32 > 0 ? pano_mb / 32 : 1 ))
for i in $(seq 1 "$pano_count"); do
  head -c $(( pano_mb * 1024 * 1024 / pano_count )) /dev/urandom > "$work/src/assets/a_p${i}_pano${i}.jpg"
done
python3 - "$work/src/assets" <<'EOF'
import os, sys, random
random.seed(7)
for i in range(300):
    words = " ".join(random.choice(["hotspot", "scene", "floor", "tour", "label", "x"]) for _ in range(random.randint(300, 3000)))
    ext = [".json", ".txt", ".png", ".svg"][i % 4]
    with open(os.path.join(sys.argv[1], f"a_s{i}_small{i}{ext}"), "w") as f:
        f.write(words)
EOF
echo '{"scenes":[]}' > "$work/src/project.json"

python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
assets = os.path.join(work, "src", "assets")
sources = []
for name in sorted(os.listdir(assets)):
    ident, _, file_name = name.partition("_")[2].partition("_")
    sources.append({"id": "a_" + ident, "fileName": file_name, "sourcePath": os.path.join(assets, name)})
args = {"args": {"path": os.path.join(work, "ours.trelluna"), "projectJson": '{"scenes":[]}', "assetSources": sources}}
json.dump(args, open(os.path.join(work, "save.json"), "w"))
EOF

cat "$work"/src/assets/* > /dev/null  # the same warm page cache for every contender

pairs=(python3 "$root/bench/pairs.py")
save_ours="'$invoke' save_project \"\$(cat '$work/save.json')\""
"${pairs[@]}" --name "project save (incl. fsync) vs zip -0 -r (no fsync)" \
  --setup "rm -f '$work/ref.zip'" \
  --ours "$save_ours" --ref "cd '$work/src' && zip -q -0 -r '$work/ref.zip' project.json assets" | tee "$work/save.txt"
"${pairs[@]}" --name "project save (incl. fsync) vs cp -r (no fsync)" \
  --setup "rm -rf '$work/copy'" \
  --ours "$save_ours" --ref "cp -r '$work/src' '$work/copy'"
rm -rf "$work/copy"
[[ -f $work/ref.zip ]] || (cd "$work/src" && zip -q -0 -r "$work/ref.zip" project.json assets)
"${pairs[@]}" --name "project open vs unzip -o" \
  --setup "rm -rf '$work/unzipped' '$XDG_CACHE_HOME'" \
  --ours "'$invoke' load_project '{\"path\":\"$work/ours.trelluna\"}'" \
  --ref "unzip -o -q '$work/ref.zip' -d '$work/unzipped'" | tee "$work/open.txt"
rm -rf "$work/unzipped" "$XDG_CACHE_HOME"
save_mem=$(sed -n 's/^  ours .* peak \([0-9]*\) MiB.*/\1/p' "$work/save.txt")
open_mem=$(sed -n 's/^  ours .* peak \([0-9]*\) MiB.*/\1/p' "$work/open.txt")

small_open() {
  local n=$1
  python3 - "$work/small$n.trelluna" "$n" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("project.json", "{}")
    for i in range(int(sys.argv[2])):
        z.writestr(f"assets/a_{i}/note{i}.txt", ("entry %d " % i) * 100)
EOF
  local t
  read -r t _ < <(measure "$invoke" load_project "{\"path\":\"$work/small$n.trelluna\"}")
  rm -rf "$XDG_CACHE_HOME"
  echo "$t"
}
small5=$(small_open 5000)
small20=$(small_open 20000)

size_mb=$(( $(stat -c %s "$work/ours.trelluna") / 1024 / 1024 ))
printf '\nproject save/open, %s MiB archive (%s panoramas + 300 small files), %s CPUs\n' "$size_mb" "$pano_count" "$(nproc)"
printf '%-44s %10s\n' "peak memory save_project (MiB)" "$save_mem"
printf '%-44s %10s\n' "peak memory load_project (MiB)" "$open_mem"
printf '%-44s %10.2f\n' "load_project, 5,000 small entries" "$small5"
printf '%-44s %10.2f %10s\n' "load_project, 20,000 small entries" "$small20" "$(ratio "$small20" "$small5")x of 5,000"
printf 'RATIO\tproject open, 20,000 small entries vs 5,000\t%s\t\t\t%s\t%s\ts\t1\t\n' "$(ratio "$small20" "$small5")" "$small20" "$small5"
