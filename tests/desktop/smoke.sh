#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh HOME, waits for one answered bridge call from the
# embedded front end, keeps a screenshot, and checks that the program exits cleanly.
set -euo pipefail
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/run_home.sh"
shot="$artifacts/desktop-window.png"
rm -f "$shot"
status=0
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" TRELLUNA_SMOKE_SNAPSHOT="$shot" \
  timeout 150 xvfb-run -a -s "-screen 0 1600x1000x24" "$program" >"$artifacts/desktop-stderr.log" 2>&1 || status=$?
cat "$artifacts/desktop-stderr.log"
if [ "$status" -ne 0 ]; then
  echo "program exited with $status" >&2
  exit 1
fi
check_no_web_process_left
grep -q "\[smoke\] bridge round trip" "$artifacts/desktop-stderr.log"
test -s "$shot"
echo "screenshot: $shot"
