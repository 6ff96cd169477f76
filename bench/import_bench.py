#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Times zad2vorne-import on generated stations: each a year of 10-minute records in an NDBC
historical file (#YY, units line, minutes), waves on every record, TIDE in feet on every sixth,
sentinels here and there. One import of them all through a manifest, then one quick-form run per
station into one directory; medians of --runs, wall time of the whole process."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HEADER = ("#YY  MM DD hh mm WDIR WSPD GST  WVHT   DPD   APD MWD   PRES  ATMP  WTMP  DEWP  VIS  TIDE\n"
          "#yr  mo dy hr mn degT m/s  m/s     m   sec   sec degT   hPa  degC  degC  degC  mi    ft\n")


def generate(path: str, seed: int, year: int) -> int:
    rng = random.Random(seed)
    lines = [HEADER]
    t = 0
    days = (366 if year % 4 == 0 else 365)
    month_days = [31, 29 if days == 366 else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    for month, n in enumerate(month_days, 1):
        for day in range(1, n + 1):
            for hour in range(24):
                for minute in range(0, 60, 10):
                    hs = "99.00" if rng.random() < 0.01 else f"{rng.uniform(0.2, 6):.2f}"
                    mwd = "999" if rng.random() < 0.05 else str(rng.randrange(360))
                    tide = f"{rng.uniform(-4, 8):.2f}" if minute == 0 else "99.00"
                    lines.append(f"{year} {month:02d} {day:02d} {hour:02d} {minute:02d} 200  5.1  6.2 {hs:>5} "
                                 f"{rng.uniform(3, 15):5.2f} {rng.uniform(2, 9):5.2f} {mwd:>3} 1012.0  10.0  12.0"
                                 f"   5.0 99.0 {tide:>5}\n")
                    t += 1
    with open(path, "w") as f:
        f.writelines(lines)
    return t


def timed(command: list[str]) -> float:
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"import_bench: {' '.join(command)} failed: {result.stderr}")
    return time.perf_counter() - start


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", help="the program to time (default: the source tree's)",
                        default=os.path.join(os.path.dirname(__file__), "..", "import", "zad2vorne-import"))
    parser.add_argument("--stations", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="import_bench.")
    try:
        manifest = [f'[[station]]\nid = "S{k:02d}"\nlon = {-70 + k / 10}\nlat = 42.0\n'
                    f'[[station.source]]\nfile = "s{k:02d}.txt"\n' for k in range(args.stations)]
        records = sum(generate(os.path.join(work, f"s{k:02d}.txt"), k, 2024) for k in range(args.stations))
        with open(os.path.join(work, "network.toml"), "w") as f:
            f.write("\n".join(manifest))
        size = sum(os.path.getsize(os.path.join(work, f"s{k:02d}.txt")) for k in range(args.stations))
        print(f"{args.stations} stations, {records} records, {size / 1e6:.1f} MB of NDBC files")
        whole, quick = [], []
        for _ in range(args.runs):
            out = os.path.join(work, "net")
            shutil.rmtree(out, ignore_errors=True)
            whole.append(timed([sys.executable, args.program, "-o", out, os.path.join(work, "network.toml")]))
            shutil.rmtree(out)
            start = time.perf_counter()
            for k in range(args.stations):
                timed([sys.executable, args.program, "-o", out, "--station", f"S{k:02d}", "--lon", "-70",
                       "--lat", "42", os.path.join(work, f"s{k:02d}.txt")])
            quick.append(time.perf_counter() - start)
        hours = sum(1 for name in os.listdir(out) if name.endswith(".txt") and name != "ZAD_Stations_v1.txt")
        print(f"manifest, one run:       median {statistics.median(whole):.2f} s of {args.runs} "
              f"({records / statistics.median(whole) / 1e6:.2f} M records/s)")
        print(f"quick form, {args.stations} runs:     median {statistics.median(quick):.2f} s of {args.runs}")
        print(f"data files written: {hours}")
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
