#!/usr/bin/env bash
# tl-invoke drives the host as the page would: arguments from the command line or standard input,
# the result on standard output, a rejection with exit status 1.
set -euo pipefail
tool=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$tool" set_cache_dir "{\"args\":{\"dir\":\"$tmp/mine\"}}")
[ "$out" = "{\"customDir\":\"$tmp/mine\",\"effectiveDir\":\"$tmp/mine\",\"defaultDir\":\"$tmp/cache/com.trelluna360.studio\"}" ] || fail "set: $out"
# A second process sees the saved setting.
out=$(echo '{}' | "$tool" get_cache_dir_settings)
[[ $out == *"\"customDir\":\"$tmp/mine\""* ]] || fail "get: $out"
out=$("$tool" path_exists </dev/null || true)
[[ $out == '"invalid args `path` for command `path_exists`: command path_exists missing required key path"' ]] || fail "decode: $out"
status=0
"$tool" no_such_command '{}' >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "unknown command exit $status"
status=0
"$tool" path_exists 'not json' 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "bad json exit $status"
echo ok
