#!/usr/bin/env bash
# Runs the desktop tests several times in a row under a full parallel ctest load (every C++ suite
# at once, as CI runs them), on a fresh clone of this checkout's committed state, and reports how
# many runs passed and how the desktop tests fared. Busy loops, two more than there are cores,
# keep the CPU saturated beside the runs, as on a shared CI machine; they end with the script.
# Each run has a fresh HOME and XDG folders, as a new CI machine has them: no font, GStreamer,
# WebKit or shader cache is warm, and nothing one run leaves there reaches the next.
#   bench/desktop_loop.sh [runs] [busy loops]   (default 5 and cores + 2; the clone is built first,
#                                                in a temporary folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
busy=${2:-$(($(nproc) + 2))}
work=$(mktemp -d)
busy_pids=()
stop_busy() {
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  busy_pids=()
}
trap 'stop_busy; rm -rf "$work"' EXIT

git clone -q "$root" "$work/src"
echo "loop: fresh clone of $(git -C "$root" rev-parse --short HEAD) in $work/src"
# The clone shares the checkout's installed npm packages instead of fetching them again.
cp -al "$root/frontend/node_modules" "$work/src/frontend/node_modules"
touch "$work/src/frontend/node_modules/.package-lock.json"
(cd "$work/src" && TRELLUNA_BUILD_DIR="$work/build" scripts/build.sh) >"$work/build.log" 2>&1 || {
  tail -30 "$work/build.log"
  echo "loop: the build failed" >&2
  exit 1
}

passed_runs=0 failed_runs=0 passed_tests=0 failed_tests=0
for _ in $(seq "$busy"); do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done
for i in $(seq "$runs"); do
  log="$work/run-$i.log"
  home="$work/home-$i"
  mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
  chmod 700 "$home/runtime"
  status=0
  (cd "$work/build" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" \
    ctest -j"$(nproc)" --output-on-failure --timeout 600) >"$log" 2>&1 || status=$?
  rm -rf "$home" 2>/dev/null || true
  p=$(grep -cE 'Test +#[0-9]+: desktop\..* Passed' "$log" || true)
  f=$(grep -cE 'Test +#[0-9]+: desktop\..*(Failed|Timeout|Exception|Not Run)' "$log" || true)
  passed_tests=$((passed_tests + p)) failed_tests=$((failed_tests + f))
  if [ "$status" -eq 0 ]; then
    passed_runs=$((passed_runs + 1))
    echo "loop: run $i passed ($p desktop tests)"
  else
    failed_runs=$((failed_runs + 1))
    echo "loop: run $i FAILED ($f of $((p + f)) desktop tests failed)"
    grep -E 'Test +#[0-9]+: .*(Failed|Timeout|Exception)' "$log" || true
    mkdir -p "$root/test-artifacts"
    cp "$log" "$root/test-artifacts/desktop-loop-run-$i.log"
  fi
done
stop_busy
echo "loop: $passed_runs of $runs runs passed; desktop tests $passed_tests passed, $failed_tests failed (load average $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$failed_runs" -eq 0 ]
