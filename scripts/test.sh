#!/usr/bin/env bash
# Sets up, builds and runs every suite: C++ (ctest, which includes the desktop tests under Xvfb),
# front-end unit tests (vitest), type checks (vue-tsc), server tests (Debian's Apache and nginx on
# loopback) and browser tests (playwright-core with Debian's Chromium). Ends with one line
# "N passed, N failed" over all suites.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TRELLUNA_BUILD_DIR:-$root/build}
logs=$root/test-artifacts/logs
mkdir -p "$logs"

if ! "$root/scripts/build.sh"; then
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi

passed=0
failed=0
add() { passed=$((passed + $1)); failed=$((failed + $2)); }

echo "== C++ and desktop tests (ctest)"
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600) 2>&1 | tee "$logs/ctest.log"
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$logs/ctest.log" | tail -1)
if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
  add $((BASH_REMATCH[2] - BASH_REMATCH[1])) "${BASH_REMATCH[1]}"
else
  add 0 1
fi

cd "$root/frontend"

echo "== front-end unit tests (vitest)"
npx vitest run --reporter=default --reporter=json --outputFile="$logs/vitest.json" 2>&1 | tee "$logs/vitest.log"
if [[ -s "$logs/vitest.json" ]]; then
  read -r p f < <(node -e 'const r=require(process.argv[1]); console.log(r.numPassedTests, r.numFailedTests + (r.success||r.numFailedTests?0:1))' "$logs/vitest.json")
  add "$p" "$f"
else
  add 0 1
fi

echo "== type check (vue-tsc)"
if npx vue-tsc --noEmit -p tsconfig.json 2>&1 | tee "$logs/vue-tsc.log"; then add 1 0; else add 0 1; fi

# Runs node:test files (TAP reporter) one at a time and adds their pass and fail counts.
run_node_tests() {
  local log=$1
  shift
  (($#)) || return 0
  node --test --test-concurrency=1 --test-reporter=tap "$@" 2>&1 | tee "$log"
  local p f
  p=$(grep -E "^# pass [0-9]+" "$log" | awk '{print $3}' | tail -1)
  f=$(grep -E "^# fail [0-9]+" "$log" | awk '{print $3}' | tail -1)
  if [[ -n "$p" && -n "$f" ]]; then add "$p" "$f"; else add 0 1; fi
}

shopt -s nullglob
echo "== server tests (Apache, nginx and the edge snippets, on loopback)"
run_node_tests "$logs/servers.log" "$root"/tests/servers/*.test.mjs
grep -E "# SKIP" "$logs/servers.log" 2>/dev/null || true

echo "== browser tests (playwright-core, Chromium)"
run_node_tests "$logs/e2e.log" "$root"/tests/e2e/*.test.mjs

echo
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
