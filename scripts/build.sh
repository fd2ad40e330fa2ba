#!/usr/bin/env bash
# Builds the front end, then the host (which embeds the front end's build output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

(cd "$root/frontend" && npm run --silent build)

build_dir=${TRELLUNA_BUILD_DIR:-$root/build}
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ "${CI:-}" == "true" ]] && cmake_args+=(-DTRELLUNA_WERROR=ON)
cmake -S "$root" -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
