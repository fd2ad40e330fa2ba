#!/usr/bin/env bash
# Builds the front end, then the host (which embeds the front end's build output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

# The front end is built again only when one of its inputs is newer than the last build.
stamp=$root/frontend/dist/.build-stamp
changed=$(find "$root/frontend" "$root/config/icons" \( -path "$root/frontend/node_modules" -o -path "$root/frontend/dist" \) -prune \
  -o -type f -newer "$stamp" -print -quit 2>/dev/null || true)
if [[ ! -f $stamp || -n $changed ]]; then
  (cd "$root/frontend" && npm run --silent build)
  touch "$stamp"
fi

build_dir=${TRELLUNA_BUILD_DIR:-$root/build}
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ "${CI:-}" == "true" ]] && cmake_args+=(-DTRELLUNA_WERROR=ON)
cmake -S "$root" -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
