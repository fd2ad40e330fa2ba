#!/usr/bin/env python3
"""Times our job and a reference job as whole processes, interleaved in pairs in one run, and
prints medians, spread and peak memory, with one machine-readable line that scripts/bench.sh
gathers into its table:

  RATIO<TAB>name<TAB>median ratio<TAB>min<TAB>max<TAB>ours median<TAB>reference median<TAB>unit<TAB>pairs<TAB>note

Usage (each command is run by sh):
  pairs.py --name NAME --ours CMD --ref CMD [--pairs N] [--setup CMD] [--ours-peak-per N]

`--setup` runs before every measurement (say, to remove the previous output); it is not timed.
`--ours-peak-per N` also reports our peak divided by N (per worker) against the reference's peak
(the largest single process of the reference's process tree).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def pairs_default():
    return max(5, int(os.environ.get("BENCH_PAIRS", "7")))


def measure(cmd):
    """Runs `cmd` under sh; returns (seconds, peak KiB of the largest process in its tree)."""
    start = time.perf_counter()
    proc = subprocess.Popen(["sh", "-c", cmd], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {cmd}")
    return seconds, usage.ru_maxrss


def spread(xs):
    return f"{statistics.median(xs):.3f} s ({min(xs):.3f}–{max(xs):.3f})"


def run_pairs(name, ours, ref, pairs, setup=None, peak_per=0, note=""):
    o, r, om, rm, ratios = [], [], [], [], []
    for i in range(pairs):
        # Alternate who goes first, so neither side always meets a warmer or cooler machine.
        order = [("ours", ours), ("ref", ref)] if i % 2 == 0 else [("ref", ref), ("ours", ours)]
        got = {}
        for side, cmd in order:
            if setup:
                subprocess.run(["sh", "-c", setup], check=True)
            got[side] = measure(cmd)
        o.append(got["ours"][0]), om.append(got["ours"][1])
        r.append(got["ref"][0]), rm.append(got["ref"][1])
        ratios.append(got["ours"][0] / got["ref"][0])
    med = statistics.median(ratios)
    print(f"{name}  ({pairs} interleaved pairs)")
    print(f"  ours       {spread(o)}  peak {max(om) / 1024:.0f} MiB")
    print(f"  reference  {spread(r)}  peak {max(rm) / 1024:.0f} MiB (largest process)")
    print(f"  ratio      {med:.2f} (pairs {min(ratios):.2f}–{max(ratios):.2f})")
    print(f"RATIO\t{name}\t{med:.3f}\t{min(ratios):.3f}\t{max(ratios):.3f}\t"
          f"{statistics.median(o):.3f}\t{statistics.median(r):.3f}\ts\t{pairs}\t{note}")
    if peak_per:
        per = max(om) / peak_per
        print(f"  peak per worker {per / 1024:.0f} MiB = {per / max(rm):.2f} x the largest reference process")
        print(f"RATIO\t{name}: peak memory per worker vs one reference process\t{per / max(rm):.3f}\t"
              f"{min(om) / peak_per / max(rm):.3f}\t{per / min(rm):.3f}\t{per / 1024:.0f}\t"
              f"{max(rm) / 1024:.0f}\tMiB\t{pairs}\t")
    sys.stdout.flush()
    return med


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--name", required=True)
    p.add_argument("--ours", required=True)
    p.add_argument("--ref", required=True)
    p.add_argument("--pairs", type=int, default=pairs_default())
    p.add_argument("--setup")
    p.add_argument("--ours-peak-per", type=int, default=0)
    p.add_argument("--note", default="")
    a = p.parse_args()
    run_pairs(a.name, a.ours, a.ref, max(5, a.pairs), a.setup, a.ours_peak_per, a.note)


if __name__ == "__main__":
    main()
