#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whole-program benchmark: zad2vorne against the floor on generated station networks.

The floor (floor_copy) reads the same input bytes and writes the same number of output bytes into
five files in 1 MiB blocks, doing no conversion; zad2vorne / floor is the price of the conversion.
It takes the data lines per station from the manifest the generator writes beside the network, so
it does nothing but read and write.

  python3 bench/run_bench.py --build build                  # both shapes, 5 runs each
  python3 bench/run_bench.py --build build --shapes big --scale 10   # plus a 10x network: growth
  python3 bench/run_bench.py --build build --shapes many --scale 10 --scale-axis lines
  python3 bench/run_bench.py --build build --size 20x10000 --scale 10   # growth within the page cache
  python3 bench/run_bench.py --build build --checksums      # sha256 of zad2vorne's series files
  python3 bench/run_bench.py --build build --quick          # tiny run, output checked against tests/golden/quick
  python3 bench/run_bench.py --build build --instructions   # also callgrind's instructions a data line

Shapes: big = 20 stations x 100,000 lines, many = 20,000 stations x 50 lines. Each program is run
in the network directory with standard output to /dev/null, alternately (zad2vorne first in even
runs, last in odd runs). Beside zad2vorne and the floor run: zad2vorne on one thread ("1 thread":
zad2vorne_writer inline, which never starts the writer thread); zad2vorne, its writer thread forced
("thread") and 1 thread pinned to one CPU with taskset ("pinned ..."); zad2vorne and 1 thread while
a spinning process holds CPU 1 ("busy ..."); and `zad2vorne --check`. Before every timed run the
previous outputs are deleted and the
output volume is written and deleted once, untimed: this machine is slow to touch memory that has
been idle, and that warm-up gives every run the same start. A network whose output passes the
kernel's dirty-page limits (about 2-5 GB here) is timed against the disk, not the page cache: the
10x "big" network (5.8 GB out) is such a case; --size gives a smaller base for --scale.
Wall time, CPU time (user + system, all threads) and peak memory (ru_maxrss) are taken by
run_measured, a small spawner built with the bench.
With --instructions, callgrind (valgrind) also counts the instructions a data line of zad2vorne on
one thread and of `zad2vorne --check`, the whole run's count over the data lines, on a smaller
network of each shape (big: 4 stations x 25,000 lines, many: 2,000 x 50): a steady figure beside
wall times that vary from run to run on a shared machine.
Build with -DZAD2VORNE_BENCH=ON so that build/bench/ holds generate_network, floor_copy and
run_measured; zad2vorne_writer, linked as zad2vorne is, is built here (its target is not in the
default build).
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = {"big": (20, 100_000), "many": (20_000, 50)}
# The networks callgrind counts on: 100,000 data lines of each shape, about a minute of callgrind.
INSTRUCTION_SHAPES = {"big": (4, 25_000), "many": (2_000, 50)}
QUICK_SHAPE = ("quick", 12, 250)  # 3,000 data lines: enough to cross every irregular line kind
MANIFEST = "network_manifest.txt"  # written by generate_network for floor_copy; not input
# The quick network's expected series files, which tests/quick_network_test also compares with.
QUICK_EXPECTED = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                              "tests", "golden", "quick")
SERIES_FILES = ["hs_ZAD_v1.VORNE", "dir_ZAD_v1.VORNE", "tm_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE",
                "watlev_ZAD_v1.VORNE"]
FLOOR_FILES = ["floor_hs.out", "floor_dir.out", "floor_tm.out", "floor_tp.out", "floor_watlev.out"]
# Output of one data line over the five files: a 56-character record + CR LF in each.
BYTES_PER_LINE = 5 * 58
WARM_BLOCK = b"\0" * (1 << 20)


class BenchError(Exception):
    pass


class Network:
    """A generated network directory and what the benchmark needs to know about it."""

    def __init__(self, name, directory, stations, lines):
        self.name = name
        self.directory = directory
        self.stations = stations
        self.lines = lines
        self.data_lines = stations * lines
        self.input_bytes = 0

    def title(self):
        return f"{self.stations:,} stations x {self.lines:,} lines"

    def expected_output_bytes(self):
        # Header and station lines are about 60 bytes each; close enough for the warm-up volume.
        return self.data_lines * BYTES_PER_LINE + (self.stations + 3) * 5 * 62


class Program:
    """A timed command: `pinned` runs it on CPU 0 alone, `busy` beside a process spinning on CPU 1."""

    def __init__(self, name, path, outputs, runner, args=(), pinned=False, busy=False):
        self.name = name
        self.path = path
        self.outputs = outputs
        self.runner = runner
        self.args = list(args)
        self.pinned = pinned
        self.busy = busy


def find_programs(build):
    subprocess.run(["cmake", "--build", build, "--target", "zad2vorne_writer"], check=True,
                   stdout=subprocess.DEVNULL)
    paths = {
        "zad2vorne": os.path.join(build, "zad2vorne"),
        "generate_network": os.path.join(build, "bench", "generate_network"),
        "floor_copy": os.path.join(build, "bench", "floor_copy"),
        "run_measured": os.path.join(build, "bench", "run_measured"),
        "zad2vorne_writer": os.path.join(build, "bench", "zad2vorne_writer"),
    }
    for name, path in paths.items():
        if not os.access(path, os.X_OK):
            raise BenchError(f"{name} not found at {path}: configure with -DZAD2VORNE_BENCH=ON "
                             f"and build (cmake --build {build} -j2)")
    return {name: os.path.abspath(path) for name, path in paths.items()}


def generate(generator, work, name, stations, lines, seed):
    directory = os.path.join(work, f"{name.replace(' ', '')}-{stations}x{lines}")
    shutil.rmtree(directory, ignore_errors=True)
    subprocess.run([generator, directory, str(stations), str(lines), str(seed)], check=True,
                   stdout=subprocess.DEVNULL)
    # Written back now, so that the writeback of the fresh input does not land in a timed run.
    os.sync()
    if not os.path.isfile(os.path.join(directory, MANIFEST)):
        # Without it floor_copy counts the data lines itself, work the floor should not time.
        raise BenchError(f"{generator} wrote no {MANIFEST} in {directory}")
    net = Network(name, directory, stations, lines)
    with os.scandir(directory) as entries:
        net.input_bytes = sum(e.stat().st_size for e in entries if e.is_file() and e.name != MANIFEST)
    return net


def remove_outputs(directory):
    for f in SERIES_FILES + FLOOR_FILES:
        try:
            os.unlink(os.path.join(directory, f))
        except FileNotFoundError:
            pass


def warm_up(directory, volume):
    """Writes and deletes `volume` bytes in the network's directory, untimed."""
    path = os.path.join(directory, "warm-up.tmp")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        left = volume
        view = memoryview(WARM_BLOCK)
        while left > 0:
            left -= os.write(fd, view[:min(left, len(WARM_BLOCK))])
    finally:
        os.close(fd)
    os.unlink(path)


def start_spinner():
    """A process that spins on CPU 1 until it is killed: the busy neighbour."""
    spinner = subprocess.Popen(["taskset", "-c", "1", sys.executable, "-c", "while True: pass"],
                               stdin=subprocess.DEVNULL)
    time.sleep(0.2)  # started and spinning before the timed run
    return spinner


def run_once(program, net, stderr_path):
    """Runs `program` in the network directory; returns (seconds, exit status, peak RSS in KiB,
    CPU seconds).

    The run goes through run_measured, which forks the program from a small process and takes its
    wall time and ru_maxrss from wait4: forked from this interpreter, the program's ru_maxrss would
    include the interpreter's own 10-20 MiB, which Linux carries across exec.
    """
    result_path = stderr_path + ".result"
    pin = ["taskset", "-c", "0"] if program.pinned else []
    spinner = start_spinner() if program.busy else None
    try:
        with open(stderr_path, "wb") as err:
            subprocess.run([*pin, program.runner, result_path, program.path, *program.args],
                           cwd=net.directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=err, check=True)
    finally:
        if spinner:
            spinner.kill()
            spinner.wait()
    with open(result_path) as f:
        status, seconds, peak_kib, cpu = f.read().split()
    return float(seconds), int(status), int(peak_kib), float(cpu)


def output_bytes(net, program):
    return sum(os.path.getsize(os.path.join(net.directory, f)) for f in program.outputs)


def measure(net, programs, runs, scratch, verbose):
    """Alternating timed runs; returns {program name: list of (seconds, peak KiB, output bytes,
    CPU seconds)}."""
    results = {p.name: [] for p in programs}
    for r in range(runs):
        order = programs if r % 2 == 0 else list(reversed(programs))
        for program in order:
            remove_outputs(net.directory)
            warm_up(net.directory, net.expected_output_bytes())
            stderr_path = os.path.join(scratch, f"{program.name}.stderr")
            seconds, status, peak, cpu = run_once(program, net, stderr_path)
            if status != 0:
                with open(stderr_path, "rb") as f:
                    report = f.read().decode(errors="replace").strip()
                raise BenchError(f"{program.name} exited with status {status} on {net.directory}"
                                 + (f":\n{report}" if report else ""))
            results[program.name].append((seconds, peak, output_bytes(net, program), cpu))
            if verbose:
                print(f"  {net.name} run {r + 1}: {program.name:<16} {seconds:8.3f} s "
                      f"CPU {cpu:8.3f} s {peak / 1024:6.1f} MiB", file=sys.stderr)
    remove_outputs(net.directory)
    return results


def median_seconds(samples):
    return statistics.median(sample[0] for sample in samples)


def print_table(net, programs, results, runs):
    out_bytes = results[programs[0].name][-1][2]
    print(f"### {net.name}: {net.title()} ({net.data_lines:,} data lines, "
          f"{net.input_bytes / 1e6:,.1f} MB in, {out_bytes / 1e6:,.1f} MB out), "
          f"{runs} run{'s' if runs != 1 else ''} each, alternating")
    print()
    print("| program          | median s |  min s   |  max s   | CPU s    | lines/s  | MB/s written | peak RSS MiB |")
    print("|------------------|---------:|---------:|---------:|---------:|---------:|-------------:|-------------:|")
    for p in programs:
        samples = results[p.name]
        times = [sample[0] for sample in samples]
        med = statistics.median(times)
        cpu = statistics.median(sample[3] for sample in samples)
        written = statistics.median(sample[2] for sample in samples)
        peak = max(sample[1] for sample in samples) / 1024
        print(f"| {p.name:<16} | {med:8.3f} | {min(times):8.3f} | {max(times):8.3f} | {cpu:8.3f} | "
              f"{net.data_lines / med / 1e6:6.2f} M | {written / med / 1e6:12,.0f} | {peak:12.1f} |")
    zad = [sample[0] for sample in results[programs[0].name]]
    floor = [sample[0] for sample in results[programs[1].name]]
    paired = sorted(z / f for z, f in zip(zad, floor))
    print()
    print(f"zad2vorne / floor: {statistics.median(zad) / statistics.median(floor):.2f} x "
          f"(medians); run by run {paired[0]:.2f} .. {paired[-1]:.2f} x")

    def ratio(a, b, what=0):
        if a not in results or b not in results:
            return None
        return (statistics.median(x[what] for x in results[a]) /
                statistics.median(x[what] for x in results[b]))

    for line, value in [("1 thread / floor", ratio("1 thread", "floor_copy")),
                        ("zad2vorne / 1 thread, CPU time", ratio("zad2vorne", "1 thread", 3)),
                        ("pinned / pinned 1 thread", ratio("pinned", "pinned 1 thread")),
                        ("pinned thread / pinned 1 thread", ratio("pinned thread", "pinned 1 thread")),
                        ("busy / busy 1 thread", ratio("busy", "busy 1 thread"))]:
        if value is not None:
            print(f"{line}: {value:.2f} x (medians)")
    print()


def callgrind_instructions(command, directory, scratch):
    """The instructions callgrind counts over the whole run of `command` in `directory`."""
    out = os.path.join(scratch, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                   cwd=directory, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise BenchError(f"callgrind wrote no total for {' '.join(command)}")


def print_instructions(exe, work, name, seed, scratch):
    if shutil.which("valgrind") is None:
        raise BenchError("--instructions needs valgrind (apt-get install valgrind)")
    stations, lines = INSTRUCTION_SHAPES.get(name, (None, None))
    if stations is None:
        return
    net = generate(exe["generate_network"], work, f"{name} counted", stations, lines, seed)
    try:
        for label, command in [("1 thread", [exe["zad2vorne_writer"], "inline"]),
                               ("--check", [exe["zad2vorne"], "--check"])]:
            remove_outputs(net.directory)
            total = callgrind_instructions(command, net.directory, scratch)
            print(f"instructions a data line, {label} (callgrind, {net.title()}): "
                  f"{total / net.data_lines:,.0f}")
        print()
    finally:
        remove_outputs(net.directory)
        shutil.rmtree(net.directory, ignore_errors=True)


def print_growth(base, scaled, programs, base_results, scaled_results, scale):
    print(f"growth {base.name} x{scale} ({scaled.title()} vs {base.title()}):")
    for p in programs:
        b = median_seconds(base_results[p.name])
        s = median_seconds(scaled_results[p.name])
        b_peak = max(sample[1] for sample in base_results[p.name]) / 1024
        s_peak = max(sample[1] for sample in scaled_results[p.name]) / 1024
        print(f"  {p.name:<10} time x {s / b:5.2f} ({b:.3f} s -> {s:.3f} s), "
              f"peak RSS {b_peak:.1f} -> {s_peak:.1f} MiB")
    print()


def check_line_counts(net, programs, scratch):
    """One untimed zad2vorne run: each series file must hold 3 + stations + data lines records."""
    remove_outputs(net.directory)
    status = run_once(programs[0], net, os.path.join(scratch, "check.stderr"))[1]
    if status != 0:
        raise BenchError(f"zad2vorne exited with status {status} on {net.directory}")
    expected = 3 + net.stations + net.data_lines
    for f in SERIES_FILES:
        with open(os.path.join(net.directory, f), "rb") as fh:
            count = fh.read().count(b"\r\n")
        if count != expected:
            raise BenchError(f"{f}: {count} records, expected {expected} "
                             f"(3 header lines + {net.stations} station lines + {net.data_lines} data lines)")
    remove_outputs(net.directory)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as fh:
        for block in iter(lambda: fh.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def series_checksums(net, programs, scratch):
    """sha256 of each series file of one untimed zad2vorne run, by file name."""
    remove_outputs(net.directory)
    status = run_once(programs[0], net, os.path.join(scratch, "checksums.stderr"))[1]
    if status != 0:
        raise BenchError(f"zad2vorne exited with status {status} on {net.directory}")
    sums = {f: sha256_of(os.path.join(net.directory, f)) for f in SERIES_FILES}
    remove_outputs(net.directory)
    return sums


def print_checksums(net, programs, scratch):
    print(f"### checksums {net.name}: {net.title()}")
    print()
    for f, digest in series_checksums(net, programs, scratch).items():
        print(f"{digest}  {f}")
    print()


def check_checksums(net, programs, scratch):
    """The quick network's series files must be byte for byte those of QUICK_EXPECTED."""
    actual = series_checksums(net, programs, scratch)
    for f in SERIES_FILES:
        if actual[f] != sha256_of(os.path.join(QUICK_EXPECTED, f)):
            raise BenchError(f"{f} differs from the expected output ({QUICK_EXPECTED})")


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="build directory (default: build)")
    parser.add_argument("--shapes", default="big,many", help="comma-separated: big, many (default: both)")
    parser.add_argument("--size", metavar="STATIONSxLINES",
                        help="one network of this size instead of the shapes, e.g. 20x10000 (a base for "
                             "--scale that keeps the larger network's output within the page cache)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per program and network (default: 5)")
    parser.add_argument("--scale", type=int, default=1,
                        help="also time a network SCALE times larger (see --scale-axis) and print the growth")
    parser.add_argument("--scale-axis", choices=["stations", "lines"], default="stations",
                        help="what --scale multiplies: the stations (default) or the lines per station; "
                             "the station table grows with the stations, so flat memory is a matter of lines")
    parser.add_argument("--seed", type=int, default=1, help="network generator seed (default: 1)")
    parser.add_argument("--work", help="directory for the networks (kept); default: a temporary one under /tmp")
    parser.add_argument("--quick", action="store_true",
                        help="smoke check: a tiny network, one run, no shapes; exit 0 when both programs "
                             "succeed and zad2vorne's output is byte for byte that of tests/golden/quick")
    parser.add_argument("--columns", help="comma-separated programs to time beside zad2vorne and the floor "
                        "(default: all): '1 thread', pinned, 'pinned thread', 'pinned 1 thread', busy, "
                        "'busy 1 thread', --check")
    parser.add_argument("--verbose", action="store_true", help="print every run's time on standard error")
    parser.add_argument("--instructions", action="store_true",
                        help="also count the instructions a data line with callgrind, on 100,000 "
                             "data lines of each shape (4x25000 for big, 2000x50 for many)")
    parser.add_argument("--checksums", action="store_true",
                        help="print sha256 of zad2vorne's five series files per shape instead of timing")
    args = parser.parse_args(argv)
    shapes = [s for s in args.shapes.split(",") if s]
    unknown = [s for s in shapes if s not in SHAPES]
    if unknown or not shapes:
        parser.error(f"unknown shape(s) {', '.join(unknown) or '(none)'}; known: {', '.join(SHAPES)}")
    if args.runs < 1 or args.scale < 1:
        parser.error("--runs and --scale must be at least 1")
    args.shape_list = shapes
    if args.size:
        try:
            stations, lines = (int(x) for x in args.size.lower().split("x"))
        except ValueError:
            parser.error(f"--size {args.size}: expected STATIONSxLINES, e.g. 20x10000")
        if stations < 1 or lines < 1:
            parser.error("--size: stations and lines must be at least 1")
        args.size = (stations, lines)
    return args


def bench(args, scratch, work):
    exe = find_programs(args.build)
    programs = [Program("zad2vorne", exe["zad2vorne"], SERIES_FILES, exe["run_measured"]),
                Program("floor_copy", exe["floor_copy"], FLOOR_FILES, exe["run_measured"])]
    # The check reads the same network with the same readers and writes nothing but its summary;
    # "1 thread" is zad2vorne that never starts its writer thread and writes inline, "thread" one
    # that starts it also on one CPU.
    runner = exe["run_measured"]
    forced = exe["zad2vorne_writer"]
    timed = programs + [
        Program("1 thread", forced, SERIES_FILES, runner, ["inline"]),
        Program("pinned", exe["zad2vorne"], SERIES_FILES, runner, pinned=True),
        Program("pinned thread", forced, SERIES_FILES, runner, ["thread"], pinned=True),
        Program("pinned 1 thread", forced, SERIES_FILES, runner, ["inline"], pinned=True),
        Program("busy", exe["zad2vorne"], SERIES_FILES, runner, busy=True),
        Program("busy 1 thread", forced, SERIES_FILES, runner, ["inline"], busy=True),
        Program("--check", exe["zad2vorne"], [], runner, ["--check"])]
    if args.columns:
        wanted = set(args.columns.split(",")) | {"zad2vorne", "floor_copy"}
        timed = [p for p in timed if p.name in wanted]
    if args.quick:
        plan = [QUICK_SHAPE]
        runs = 1
    else:
        if args.size:
            plan = [("custom", *args.size)]
        else:
            plan = [(name, *SHAPES[name]) for name in args.shape_list]
        runs = args.runs

    if args.checksums:
        for name, stations, lines in plan:
            net = generate(exe["generate_network"], work, name, stations, lines, args.seed)
            print_checksums(net, programs, scratch)
            if not args.work:
                shutil.rmtree(net.directory)
        return

    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    print(f"zad2vorne whole-program benchmark: build {args.build}, seed {args.seed}, "
          f"warm-up write of the output volume before every run; load average {load}")
    print()
    for name, stations, lines in plan:
        net = generate(exe["generate_network"], work, name, stations, lines, args.seed)
        if args.quick:
            check_line_counts(net, programs, scratch)
            if args.seed == 1:
                check_checksums(net, programs, scratch)
        base = measure(net, timed, runs, scratch, args.verbose)
        print_table(net, timed, base, runs)
        if args.instructions and not args.quick:
            print_instructions(exe, work, name, args.seed, scratch)
        if not args.work:
            shutil.rmtree(net.directory)
        if args.scale > 1 and not args.quick:
            more_stations = args.scale_axis == "stations"
            big = generate(exe["generate_network"], work, f"{name} x{args.scale}",
                           stations * args.scale if more_stations else stations,
                           lines if more_stations else lines * args.scale, args.seed)
            scaled = measure(big, timed, runs, scratch, args.verbose)
            print_table(big, timed, scaled, runs)
            print_growth(net, big, programs, base, scaled, args.scale)
            if not args.work:
                shutil.rmtree(big.directory)
        sys.stdout.flush()


def main(argv):
    args = parse_args(argv)
    scratch = tempfile.mkdtemp(prefix="zad2vorne-bench-", dir="/tmp")
    work = os.path.abspath(args.work) if args.work else scratch
    os.makedirs(work, exist_ok=True)
    try:
        bench(args, scratch, work)
    except (BenchError, subprocess.CalledProcessError, OSError) as e:
        print(f"run_bench: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if args.work:
            for entry in os.scandir(work):
                if entry.is_dir():
                    remove_outputs(entry.path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
