#!/usr/bin/env bash
# Builds and starts the editor. Without a display, serves the browser build on 127.0.0.1 instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
build_dir=${TRELLUNA_BUILD_DIR:-$root/build}

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$build_dir/src/trelluna360" "$@"
fi

port=${TRELLUNA_PORT:-4173}
echo "run: no display found. To open the editor window, start one, for example:"
echo "       xvfb-run -a scripts/run.sh     (virtual display)"
echo "     Serving the browser build at http://127.0.0.1:$port/ instead (Ctrl+C stops it)."
cd "$root/frontend"
exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort
