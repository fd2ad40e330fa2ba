#!/usr/bin/env bash
# Single-file export of a 50 MiB and a 150 MiB tour, with and without a password: time and peak
# memory should grow linearly with the tour's size (reported as the 150/50 ratios).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELLUNA_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data

run() { # size_mib password → "seconds peak_kib"
  local dir=$work/src$1
  mkdir -p "$dir"
  for i in $(seq $(($1 / 5))); do head -c 5242880 /dev/urandom >"$dir/clip$i.mp4"; done
  python3 - "$dir" "$work/out$1.html" "$2" >"$work/args.json" <<'PY'
import json, os, sys
src, out, pw = sys.argv[1], sys.argv[2], sys.argv[3]
names = sorted(os.listdir(src))
tour = {"scenes": [{"video": f"images/v{i}_{n}"} for i, n in enumerate(names)]}
print(json.dumps({"args": {
    "outputPath": out, "mode": "singlefile", "tourJson": json.dumps(tour), "skinCss": "",
    "htmlTemplate": "<style>{{SKIN_CSS}}</style><script>{{TOUR_JSON}}</script>{{RUNTIME_TAG}}", "runtimeJs": "", "threeJs": "",
    "assetSources": [{"id": f"v{i}", "fileName": n, "sourcePath": os.path.join(src, n)} for i, n in enumerate(names)],
    "maxImageSize": 0, "jpegQuality": 100, "password": pw or None}}))
PY
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/mem" "$build/tl-invoke" export_tour <"$work/args.json" >/dev/null
  end=$(date +%s.%N)
  echo "$(python3 -c "print($end - $start)") $(cat "$work/mem")"
}

for pw in "" "secret"; do
  read -r t50 m50 < <(run 50 "$pw")
  read -r t150 m150 < <(run 150 "$pw")
  label=${pw:+with password}
  python3 - "${label:-without password}" "$t50" "$m50" "$t150" "$m150" <<'PY'
import sys
label = sys.argv[1]
t50, m50, t150, m150 = float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
print(f"single-file export {label}: 50 MiB {t50:.2f} s / {m50/1024:.0f} MiB peak; "
      f"150 MiB {t150:.2f} s / {m150/1024:.0f} MiB peak; 150/50 time {t150/t50:.2f}, memory {m150/m50:.2f}")
PY
done
