#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Check-mode benchmark: `zad2vorne --check` on networks of good lines, of bad lines, and on the
file that makes many warnings after many steps.

  python3 bench/check_bench.py --build build                 # all cases, 5 runs each
  python3 bench/check_bench.py --build build --lines 200000  # a smaller network

Cases (one station each, N = --lines):
  good    N hourly lines that convert and give no warning
  bad     N lines of "x", every one a line that cannot be read
  cliff   168 x 21 lines whose steps are 1 to 168 hours (each step's gap warnings kept), then N
          lines with a wave height out of range (N range warnings)
  good-jsonl, bad-jsonl, cliff-jsonl: the same with --format=jsonl (only where the build has it)

Each case is timed --runs times (the median printed), standard output and standard error to
/dev/null, after one untimed run; `bad / good` is the ratio the check aims to keep below 3.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HEADER = "date hour hs tm dir tp watlev\n"


def write_network(directory, lines):
    """Writes the station list of one station, whose data file is data.txt."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "ZAD_Stations_v1.txt"), "w") as f:
        f.write("1\nstnid filename lon lat datum conv\n")
        f.write("S1 data.txt -90.0 29.0 NAVD88 -9999\n")
    with open(os.path.join(directory, "data.txt"), "w") as f:
        f.write(HEADER)
        f.writelines(lines)


def dates(count, step_of=lambda i: 1):
    """`count` dates "M/D/YYYY H", hours apart by step_of(i), from 2000-01-01 00."""
    import datetime
    t = datetime.datetime(2000, 1, 1)
    for i in range(count):
        yield f"{t.month}/{t.day}/{t.year} {t.hour}"
        t += datetime.timedelta(hours=step_of(i))


def good_lines(n):
    values = ["1.1 5.2 180 8.3 0.21", "1.2 5.3 190 8.4 0.22", "1.3 5.1 185 8.2 0.20"]
    return (f"{d} {values[i % 3]}\n" for i, d in enumerate(dates(n)))


def bad_lines(n):
    return ("x\n" for _ in range(n))


def cliff_lines(n):
    steps = [s for s in range(1, 169) for _ in range(21)]
    total = len(steps) + n
    step_of = lambda i: steps[i] if i < len(steps) else 1
    for i, d in enumerate(dates(total, step_of)):
        hs = "1.5" if i < len(steps) else "99.0"
        yield f"{d} {hs} 5.2 180 8.3 0.21\n"


CASES = {"good": good_lines, "bad": bad_lines, "cliff": cliff_lines}


def time_run(exe, directory, args):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        status = subprocess.run([exe, "--check", *args], cwd=directory, stdout=null,
                                stderr=null).returncode
    return time.perf_counter() - start, status


def has_jsonl(exe):
    """Whether the build knows --format (an older one refuses it even beside --help)."""
    return subprocess.run([exe, "--help", "--format=jsonl"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build directory (default: build)")
    parser.add_argument("--lines", type=int, default=2_000_000,
                        help="lines of each case (default: 2,000,000)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per case (default: 5)")
    parser.add_argument("--work", help="directory for the networks (kept); default: temporary")
    args = parser.parse_args()

    exe = os.path.abspath(os.path.join(args.build, "zad2vorne"))
    if not os.access(exe, os.X_OK):
        sys.exit(f"check_bench.py: no zad2vorne in {args.build}")
    work = args.work or tempfile.mkdtemp(prefix="zad2vorne-check-bench-")
    try:
        medians = {}
        for name, make in CASES.items():
            directory = os.path.join(work, name)
            write_network(directory, make(args.lines))
            variants = [(name, [])]
            if has_jsonl(exe):
                variants.append((name + "-jsonl", ["--format=jsonl"]))
            for label, extra in variants:
                time_run(exe, directory, extra)  # untimed: the file into the page cache
                times = []
                for _ in range(args.runs):
                    t, status = time_run(exe, directory, extra)
                    times.append(t)
                medians[label] = statistics.median(times)
                print(f"{label:12} {medians[label]:8.3f} s  (status {status}, "
                      f"{args.lines:,} lines, median of {args.runs})")
        for suffix in ("", "-jsonl"):
            if "good" + suffix in medians and "bad" + suffix in medians:
                print(f"bad{suffix} / good{suffix}: "
                      f"{medians['bad' + suffix] / medians['good' + suffix]:.2f}")
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
