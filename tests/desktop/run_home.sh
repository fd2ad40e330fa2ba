# Sourced by the start-up scripts: a fresh HOME for one run of the program, and the processes of
# that run, told apart from everyone else's by the HOME they inherited.
home=$(mktemp -d)

run_processes() {
  grep -lsz "^HOME=$home\$" /proc/[0-9]*/environ | cut -d/ -f3 || true
}

# The web view's helper processes write into HOME's caches; none may outlive the program.
check_no_web_process_left() {
  local left
  left=$(for p in $(run_processes); do cat "/proc/$p/comm" 2>/dev/null; done | grep '^WebKit' || true)
  [ -z "$left" ] || { echo "web-view processes outlived the program: $left" >&2; return 1; }
}

# The session bus that the toolkit started for the run ends when its display has gone.
remove_home() {
  for _ in $(seq 100); do
    [ -z "$(run_processes)" ] && break
    sleep 0.1
  done
  rm -rf "$home"
}
trap remove_home EXIT
