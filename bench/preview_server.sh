#!/usr/bin/env bash
# Preview server against Python's http.server on the same folder: a small file and a 30 MB file
# fetched by curl (a whole process on both sides), in interleaved pairs; 25 fetches of the small
# file a measurement. Prints ratios (ours / Python).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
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

small() { printf 'for i in $(seq 25); do curl -s -o /dev/null %sindex.html || exit 1; done' "$1"; }
python3 "$root/bench/pairs.py" --name "preview server, 25 small requests vs python http.server" \
  --ours "$(small "$ours")" --ref "$(small "$theirs")"
python3 "$root/bench/pairs.py" --name "preview server, 30 MB file vs python http.server" \
  --ours "curl -s -o /dev/null ${ours}big.bin" --ref "curl -s -o /dev/null ${theirs}big.bin"
