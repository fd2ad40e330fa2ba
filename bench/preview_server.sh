#!/usr/bin/env bash
# Preview server against Python's http.server on the same folder: time to first byte of a small
# file and throughput of a 30 MB file, best of several runs each. Prints ratios (ours / Python).
set -euo pipefail
build=${TRELLUNA_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}
work=$(mktemp -d)
trap 'kill $py_pid 2>/dev/null || true; exec 3>&- || true; rm -rf "$work"' EXIT
dir=$work/preview-tmp-1
mkdir -p "$dir"
head -c 30000000 /dev/urandom >"$dir/big.bin"
echo '<html>ok</html>' >"$dir/index.html"

exec 3> >("$build/tests/preview_serve" "$dir" >"$work/url")
for _ in $(seq 50); do [[ -s $work/url ]] && break; sleep 0.1; done
ours=$(cat "$work/url")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$dir" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
py_pid=$!
theirs="http://127.0.0.1:$port/"
for _ in $(seq 50); do curl -s -o /dev/null "$theirs" && break; sleep 0.1; done

best() { # url path field runs
  local best=999999
  for _ in $(seq "$4"); do
    v=$(curl -s -o /dev/null -w "%{$3}" "$1$2")
    best=$(python3 -c "print(min($best, $v))")
  done
  echo "$best"
}
ttfb_ours=$(best "$ours" index.html time_starttransfer 30)
ttfb_py=$(best "$theirs" index.html time_starttransfer 30)
big_ours=$(best "$ours" big.bin time_total 5)
big_py=$(best "$theirs" big.bin time_total 5)
python3 - "$ttfb_ours" "$ttfb_py" "$big_ours" "$big_py" <<'PY'
import sys
t_o, t_p, b_o, b_p = map(float, sys.argv[1:])
print(f"preview server  time to first byte  ours {t_o*1000:.2f} ms  python {t_p*1000:.2f} ms  ratio {t_o/t_p:.2f}")
mb = 30.0
print(f"preview server  30 MB transfer      ours {mb/b_o:.0f} MB/s  python {mb/b_p:.0f} MB/s  time ratio {b_o/b_p:.2f}")
PY
