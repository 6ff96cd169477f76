#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Benchmark of zad2vorne-plot on generated networks: wall time, CPU time and peak memory.

  python3 bench/plot_bench.py --build build                   # the three cases, 3 runs each
  python3 bench/plot_bench.py --build build --cpus 0,1        # on two CPUs (taskset)
  python3 bench/plot_bench.py --build build --program OTHER/zad2vorne-plot --cases big-one

Cases: many-all draws every station of 2,000 stations x 50 lines; big-one draws one station
(-s, the tenth) of 20 stations x 100,000 lines; big-all draws all 20 of them. The networks are
made by build/bench/generate_network and converted by build/zad2vorne in --work (made once and
kept). Each run is started by build/bench/run_measured, which gives its wall time, CPU time
(user + system of every process) and the peak resident size of its largest process; while it
runs, the proportional set size (PSS: shared pages divided among their sharers) of all its
processes is summed every 20 ms, and the highest sum is the run's memory. The targets: many-all
in at most 180 s, big-one in at most 2 s, and memory at most the size of the five series files.
Build with -DZAD2VORNE_BENCH=ON.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHAPES = {"many": (2000, 50), "big": (20, 100_000)}
CASES = {"many-all": ("many", [], 180.0), "big-one": ("big", ["-s", "STN00010"], 2.0),
         "big-all": ("big", [], None)}
SERIES = ["hs_ZAD_v1.VORNE", "dir_ZAD_v1.VORNE", "tm_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE", "watlev_ZAD_v1.VORNE"]


def network(args, shape: str) -> str:
    """The converted network of a shape, made if missing."""
    directory = os.path.join(args.work, shape)
    if all(os.path.exists(os.path.join(directory, f)) for f in SERIES):
        return directory
    stations, lines = SHAPES[shape]
    shutil.rmtree(directory, ignore_errors=True)
    subprocess.run([os.path.join(args.build, "bench", "generate_network"), directory, str(stations), str(lines)],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(args.build, "zad2vorne"), "-C", directory], check=True, stdout=subprocess.DEVNULL)
    return directory


def tree(pid: int) -> list[int]:
    """A process and its descendants."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return out


def pss_kib(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measured(args, command: list[str], cwd: str) -> dict:
    """Run a command under run_measured; return its figures."""
    with tempfile.NamedTemporaryFile("r") as result:
        process = subprocess.Popen([os.path.join(args.build, "bench", "run_measured"), result.name] + command,
                                   cwd=cwd, stdout=subprocess.DEVNULL)
        peak = [0]

        def sample() -> None:
            while process.poll() is None:
                peak[0] = max(peak[0], sum(pss_kib(p) for p in tree(process.pid)[1:]))
                time.sleep(0.02)

        sampler = threading.Thread(target=sample)
        sampler.start()
        process.wait()
        sampler.join()
        status, wall, rss, cpu = result.read().split()
    if int(status) != 0:
        raise SystemExit(f"plot_bench: {' '.join(command)} ended with status {status}")
    return {"wall": float(wall), "cpu": float(cpu), "rss": int(rss) / 1024, "pss": peak[0] / 1024}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="the build tree (default: build)")
    parser.add_argument("--program", default=os.path.join(SOURCE, "plot", "zad2vorne-plot"))
    parser.add_argument("--python", default="/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable)
    parser.add_argument("--work", help="where the networks are kept (default: BUILD/plot-bench)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cases", default=",".join(CASES), help=f"comma-separated: {', '.join(CASES)}")
    parser.add_argument("--cpus", help="run on these CPUs only (taskset -c LIST)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.work = os.path.abspath(args.work or os.path.join(args.build, "plot-bench"))
    args.program = os.path.abspath(args.program)
    cases = [c for c in args.cases.split(",") if c]
    unknown = [c for c in cases if c not in CASES]
    if unknown:
        parser.error(f"unknown case(s) {', '.join(unknown)}")
    prefix = ["/usr/bin/taskset", "-c", args.cpus] if args.cpus else []
    cpus = len(os.sched_getaffinity(0)) if not args.cpus else "taskset -c " + args.cpus
    print(f"zad2vorne-plot benchmark: {args.program}, {args.runs} runs, CPUs: {cpus}")
    print("| case | series files | wall (median) | CPU | largest process | all processes (PSS) | target |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for case in cases:
        shape, options, target = CASES[case]
        directory = network(args, shape)
        size = sum(os.path.getsize(os.path.join(directory, f)) for f in SERIES) / (1 << 20)
        runs = []
        with tempfile.TemporaryDirectory() as out:
            for _ in range(args.runs):
                runs.append(measured(args, prefix + [args.python, args.program, "-o", out] + options, directory))
        wall = statistics.median(r["wall"] for r in runs)
        cpu = statistics.median(r["cpu"] for r in runs)
        rss = max(r["rss"] for r in runs)
        pss = max(r["pss"] for r in runs)
        verdict = [f"time {'met' if wall <= target else 'MISSED'} (<= {target:g} s)"] if target else []
        verdict.append(f"memory {'met' if pss <= size else 'MISSED'} (<= {size:.0f} MiB)")
        print(f"| {case} | {size:.0f} MiB | {wall:.2f} s | {cpu:.2f} s | {rss:.0f} MiB | {pss:.0f} MiB | "
              f"{', '.join(verdict)} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
