#!/usr/bin/env bash
# The real program under Xvfb with a custom cache folder in settings.json: the web view's profile
# and temporary folder go into it, and nothing is logged for a clean start.
set -euo pipefail
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/run_home.sh"
config="$home/.config/com.trelluna360.studio"
custom="$home/Custom Cache"
mkdir -p "$config"
printf '{\n  "assetCacheDir": "%s",\n  "staleCacheDirs": []\n}' "$custom" >"$config/settings.json"
run() {
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" TRELLUNA_SMOKE_SNAPSHOT="$home/shot.png" \
    timeout 150 xvfb-run -a -s "-screen 0 1600x1000x24" "$program"
}
log="$artifacts/desktop-startup-stderr.log"

status=0
run >"$log" 2>&1 || status=$?
cat "$log"
[ "$status" -eq 0 ] || { echo "program exited with $status" >&2; exit 1; }
check_no_web_process_left
grep -q "\[smoke\] bridge round trip" "$log"
test -d "$custom/webview-data" || { echo "no webview-data in the custom folder" >&2; exit 1; }
test -d "$custom/webview-temp" || { echo "no webview-temp in the custom folder" >&2; exit 1; }
test ! -e "$config/startup.log" || { echo "startup.log written for a clean start" >&2; exit 1; }

echo "start-up with a custom cache folder: ok"
