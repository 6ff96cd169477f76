# SPDX-License-Identifier: Apache-2.0
"""Tests of zad2vorne-import run as a program: each trap of the archives imported, converted by
zad2vorne and checked; the reports; refusals that write nothing; runs that add to a network; the
manifest; install."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ZAD2VORNE_BUILD", os.path.join(SOURCE, "build"))
PROGRAM = os.environ.get("ZAD2VORNE_IMPORT", os.path.join(SOURCE, "import", "zad2vorne-import"))
ZAD2VORNE = os.environ.get("ZAD2VORNE_BINARY", os.path.join(BUILD, "zad2vorne"))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
QUANTITIES = ("hs", "dir", "tm", "tp", "watlev")


def fixture(name: str) -> str:
    return os.path.join(FIXTURES, name)


def run(args: list[str], program: list[str] | None = None, cwd: str | None = None, **kwargs):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run((program or [PROGRAM]) + args, capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=300, **kwargs)


def series(directory: str) -> dict:
    """The five series files: {quantity: {stnid: [("YYYY-MM-DD HH", value text), ...]}}."""
    result = {}
    for q in QUANTITIES:
        stations: dict = {}
        current = None
        with open(os.path.join(directory, f"{q}_ZAD_v1.VORNE"), newline="") as f:
            for line in f.read().split("\r\n")[3:]:
                if not line:
                    continue
                if line.startswith(" ") and len(line) == 56 and line[:7].strip().isdigit():
                    y, m, d, h = (int(line[k:k + 7]) for k in (0, 7, 14, 21))
                    stations[current].append((f"{y:04d}-{m:02d}-{d:02d} {h:02d}", line[42:].strip()))
                else:
                    current = line.split()[0]
                    stations[current] = []
        result[q] = stations
    return result


def listing(directory: str) -> dict:
    """Every file of a directory tree with its bytes."""
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                files[os.path.relpath(os.path.join(root, name), directory)] = f.read()
    return files


class Base(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.net = os.path.join(self.dir, "net")

    def imported(self, args: list[str]):
        result = run(["-o", self.net] + args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def converted(self) -> dict:
        """The network checked (no range or order warning) and converted; its series."""
        check = run(["--check"], program=[ZAD2VORNE], cwd=self.net)
        self.assertEqual(check.returncode, 0, check.stderr)
        for kind in ("range", "order"):
            self.assertNotIn(f"warning: {kind} ", check.stderr)
        result = run([], program=[ZAD2VORNE], cwd=self.net)
        self.assertEqual(result.returncode, 0, result.stderr)
        return series(self.net)


class Traps(Base):
    def test_each_trap_of_the_archives(self) -> None:
        # (trap, arguments, {(quantity, station, hour): value in the series file}, station line count)
        rows = [
            ("sentinels 99.00 and 999 per column", ["--station", "44005", "--lon", "-69.127", "--lat", "43.201",
             fixture("ndbc_44005_2012_excerpt.dat")],
             {("hs", "44005", "2012-01-11 09"): "1.7700", ("dir", "44005", "2012-01-11 09"): "-999",
              ("hs", "44005", "2012-01-12 01"): "-999.0000", ("tp", "44005", "2012-01-12 01"): "-999.0000",
              ("tm", "44005", "2012-01-12 02"): "4.0600"}, 51),
            ("decimal directions", ["--station", "EXB", fixture("erddap_three_buoys.csv")],
             {("dir", "EXB", "2024-03-01 00"): "181", ("dir", "EXB", "2024-03-01 01"): "181",
              ("dir", "EXB", "2024-03-01 02"): "360", ("tp", "EXB", "2024-03-01 00"): "-999.0000"}, 4),
            ("10-minute records as HHMM, newest first", ["--station", "44013", "--lon", "-70.651", "--lat", "42.346",
             fixture("ndbc_44013_realtime2_excerpt.txt")],
             {("hs", "44013", "2022-04-21 00"): "0.7000", ("tm", "44013", "2022-04-21 01"): "7.3000",
              ("tp", "44013", "2022-04-22 01"): "10.0000", ("dir", "44013", "2022-04-22 01"): "67"}, 27),
            ("TIDE in feet", ["--station", "T", "--lon", "1", "--lat", "2", fixture("ndbc_hist_2008_tide.txt")],
             {("watlev", "T", "2008-03-09 22"): "0.3810", ("watlev", "T", "2008-03-09 23"): "-0.5334",
              ("watlev", "T", "2008-03-10 00"): "-1.0668", ("watlev", "T", "2008-03-10 01"): "-0.6096"}, 4),
            ("levels on mean sea level", ["--station", "9454460", fixture("coops_9454460_msl.json")],
             {("watlev", "9454460", "2005-09-15 13"): "-2.1580", ("watlev", "9454460", "2005-09-15 14"): "-2.4220",
              ("watlev", "9454460", "2005-09-15 16"): "-999.0000",
              ("watlev", "9454460", "2005-09-15 22"): "0.7510"}, 12),
            ("levels on mean sea level with an offset", ["--station", "9454460", "--conv", "0.5",
             fixture("coops_9454460_msl.json")],
             {("watlev", "9454460", "2005-09-15 14"): "-1.9220", ("watlev", "9454460", "2005-09-15 22"): "1.2510"}, 12),
            ("several stations in one file", ["--station", "EXA", fixture("erddap_three_buoys.csv")],
             {("hs", "EXA", "2024-03-01 00"): "1.5000", ("hs", "EXA", "2024-03-01 02"): "-999.0000",
              ("dir", "EXA", "2024-03-01 00"): "256", ("dir", "EXA", "2024-03-01 03"): "0"}, 4),
        ]
        for trap, args, values, lines in rows:
            with self.subTest(trap=trap):
                shutil.rmtree(self.net, ignore_errors=True)
                self.imported(args)
                got = self.converted()
                stnid = args[1]
                hours = [h for h, _ in got["hs"][stnid]]
                self.assertEqual(len(hours), lines)
                self.assertEqual(hours, sorted(set(hours)))  # one line per hour, ascending
                for (q, station, hour), value in values.items():
                    self.assertEqual(dict(got[q][station]).get(hour), value, (q, hour))

    def test_series_hold_the_archive_values_at_the_archive_hours(self) -> None:
        # 44005 and the gauge, each value read from the archive line by this test's own parsing.
        self.imported(["--station", "44005", "--lon", "-69.127", "--lat", "43.201",
                       fixture("ndbc_44005_2012_excerpt.dat")])
        self.imported(["--station", "9454460", "--lon", "-147.085", "--lat", "61.0233", "--conv", "-1.921",
                       fixture("coops_9454460_excerpt.csv")])
        got = self.converted()
        expected = {q: [] for q in QUANTITIES}
        with open(fixture("ndbc_44005_2012_excerpt.dat")) as f:
            for line in f.read().splitlines()[1:]:
                c = line.split()
                hour = f"{c[0]}-{c[1]}-{c[2]} {c[3]}"
                for q, k, missing in (("hs", 8, "99.00"), ("tm", 10, "99.00"), ("tp", 9, "99.00")):
                    expected[q].append((hour, "-999.0000" if c[k] == missing else f"{float(c[k]):.4f}"))
                expected["dir"].append((hour, "-999"))
                expected["watlev"].append((hour, "-999.0000"))
        for q in QUANTITIES:
            self.assertEqual(got[q]["44005"], expected[q], q)
        with open(fixture("coops_9454460_excerpt.csv")) as f:
            levels = [(t[:10] + " " + t[11:13], f"{round(float(v) * 1000) - 1921:d}") for t, v, _ in
                      (line.split(",") for line in f.read().splitlines()[1:])]
        self.assertEqual([(h, round(float(v) * 1000)) for h, v in got["watlev"]["9454460"]],
                         [(h, int(v)) for h, v in levels])
        self.assertTrue(any(float(v) <= -1 for _, v in got["watlev"]["9454460"]))


class Reports(Base):
    def test_summary_warnings_and_files(self) -> None:
        path = fixture("ndbc_hist_2008_tide.txt")
        result = self.imported(["--station", "T 1", "--lon", "1.5", "--lat", "-2", "--datum", "MLLW", "--conv", "0.25",
                                path])
        self.assertEqual(result.stderr, f"zad2vorne-import: {path}:8: '0x' is not an integer\n")
        self.assertEqual(result.stdout, (
            "station T 1: T_1.txt, lon 1.5, lat -2, datum MLLW, conv -0.75\n"
            f"  {path} (NDBC standard meteorological): 7 records, 1 line not read; "
            "sentinels hs 1, tm 1, dir 1, tp 1, watlev 1\n"
            "  7 records, 4 hours written, 2008-03-09 22 to 2008-03-10 01; 1 sub-hourly record left out, 1 duplicate\n"
            "  water levels: lowest -1.0668 m, written 1 m higher so that none is at or below -1; "
            "conv -0.75 takes it back\n"
            f"{self.net}/ZAD_Stations_v1.txt: 1 station\n"))
        self.assertEqual(listing(self.net), {
            "ZAD_Stations_v1.txt": b"1\nstnid  filename  lon  lat  datum  conv\n'T 1'  T_1.txt  1.5  -2  MLLW  -0.75\n",
            "T_1.txt": b"date hour hs(m) tm(s) dir(deg) tp(s) watlev(m)\n03/09/2008 22 1.10 5.10 210 8.00 1.381\n"
                       b"03/09/2008 23 1.30 5.30 215 8.50 0.4666\n03/10/2008 00 1.40 5.40 220 9.00 -0.0668\n"
                       b"03/10/2008 01 1.50 5.50 225 9.10 0.3904\n"})
        got = self.converted()
        self.assertEqual(got["watlev"]["T"], [("2008-03-09 22", "0.6310"), ("2008-03-09 23", "-0.2834"),
                                              ("2008-03-10 00", "-0.8168"), ("2008-03-10 01", "-0.3596")])

    def test_unusable_input_writes_nothing(self) -> None:
        erddap = fixture("erddap_three_buoys.csv")
        readme = fixture("README.md")
        manifest = os.path.join(self.dir, "bad.toml")
        with open(manifest, "w") as f:
            f.write('[[station]]\nid = "A"\nlong = 1\n')
        selecting = os.path.join(self.dir, "select.toml")
        with open(selecting, "w") as f:
            f.write(f'[[station]]\nid = "A"\n[[station.source]]\nfile = "{fixture("coops_9454460_excerpt.csv")}"\n'
                    'select = "M2"\n')
        half = os.path.join(self.dir, "half.toml")
        with open(half, "w") as f:
            f.write(f'[[station]]\nid = "A"\nlon = 1.5\n[[station.source]]\nfile = "{erddap}"\n')
        rows = [
            ([half], f"{half}: station A: lon and lat go together"),
            (["--station", "EXA", erddap, readme],
             f"{readme}: the format is not recognised (NDBC, CO-OPS JSON or CSV, ERDDAP CSV); --format names it"),
            (["--station", "X", "--format", "erddap", "--column", "time=when", erddap],
             f"{erddap}: no column 'when' for time (columns: time, station, longitude, latitude, wave_height, "
             "mean_wave_period, mean_wave_direction, peak_period, air_temperature)"),
            (["--station", "EXD", erddap], f"{erddap}: no station EXD in the file (it holds EXA, EXB, EXC)"),
            (["--station", "44005", fixture("ndbc_44005_2012_excerpt.dat")],
             "station 44005: no position in its files; --lon and --lat give it"),
            ([manifest], f"{manifest}: station A: unknown key long"),
            ([selecting], f"{fixture('coops_9454460_excerpt.csv')}: no station column in the file to select M2 by"),
            (["--station", "a\tb", erddap], "the station id 'a\tb' holds a control character"),
        ]
        before = {"ZAD_Stations_v1.txt": b"0\nheader\n", "mine.txt": b"kept\n"}
        for args, message in rows:
            for exists in (False, True):
                with self.subTest(args=args, exists=exists):
                    shutil.rmtree(self.net, ignore_errors=True)
                    if exists:
                        os.mkdir(self.net)
                        for name, data in before.items():
                            with open(os.path.join(self.net, name), "wb") as f:
                                f.write(data)
                    result = run(["-o", self.net] + args)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, "", f"zad2vorne-import: {message}\n"))
                    self.assertEqual(listing(self.net) if exists else os.path.exists(self.net),
                                     before if exists else False)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bad.toml", "half.toml", "net", "select.toml"])

    def test_bad_arguments(self) -> None:
        for args, error in ((["--station", "X", "--conv", "0.12345", "f"], "argument --conv: not a number with at "
                             "most 4 decimals: '0.12345'"),
                            (["--station", "X", "--lat", "91", "--lon", "0", "f"], "argument --lat: not a number "
                             "from -90 to 90: '91'"),
                            (["--station", "X", "--lon", "0", "f"], "--lon and --lat go together"),
                            (["--station", "X", "--lon", "1_0", "--lat", "0", "f"], "argument --lon: not a number "
                             "from -180 to 360: '1_0'"),
                            (["--conv", "1", "f.toml"], "--conv only with --station"),
                            (["a.toml", "b.toml"], "the network form takes one manifest"),
                            (["--station", "X", "--column", "speed=x", "f"], "argument --column: not Q=VALUE"),
                            (["--station", "X"], "the following arguments are required: FILE")):
            with self.subTest(args=args):
                result = run(["-o", self.net] + args)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn(f"zad2vorne-import: error: {error}", result.stderr)
                self.assertFalse(os.path.exists(self.net))

    def test_help_and_version(self) -> None:
        result = run(["--help"])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("usage: zad2vorne-import -o DIR --station ID"))
        version = (f"zad2vorne-import {os.environ.get('ZAD2VORNE_VERSION', '1.0')}\n"
                   "Copyright 2026 The zad2vorne authors\n"
                   "License Apache-2.0: Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n")
        source_copy = [sys.executable, os.path.join(SOURCE, "import", "zad2vorne-import")]
        for program in (None, source_copy):
            for flag in ("-V", "--version"):
                with self.subTest(program=program, flag=flag):
                    self.assertEqual(run([flag], program=program).stdout, version)

    def test_refused_standard_output(self) -> None:
        # The network is written; the summary cannot be. --help and --version are refused alike.
        erddap = fixture("erddap_three_buoys.csv")
        closed = "zad2vorne-import: cannot write standard output: Bad file descriptor\n"
        full = "zad2vorne-import: cannot write standard output: No space left on device\n"
        for args, redirect, stderr in (([f'-o "{self.net}" --station EXA "{erddap}"'], ">&-", closed),
                                       ([f'-o "{self.net}" --station EXB "{erddap}"'], ">/dev/full", full),
                                       (["--help"], ">&-", closed), (["--version"], ">/dev/full", full)):
            with self.subTest(args=args, redirect=redirect):
                process = subprocess.run(f'"{PROGRAM}" {" ".join(args)} {redirect}', shell=True, capture_output=True,
                                         text=True, timeout=300)
                self.assertEqual((process.returncode, process.stderr), (2, stderr))
        self.assertEqual(sorted(os.listdir(self.net)), ["EXA.txt", "EXB.txt", "ZAD_Stations_v1.txt"])


class Networks(Base):
    def test_runs_add_and_replace_stations(self) -> None:
        os.mkdir(self.net)
        hand = ("3\nstnid  filename  lon  lat  datum  conv\n"
                "'EX B'  'EXA.txt'  1 2 none -9999\r\n"
                "EXA  old_exa.txt  1 2 none -9999\n"
                "'C 3', 'c 3.txt', 5,\n 6 none 0.1\n")
        files = {"ZAD_Stations_v1.txt": hand, "old_exa.txt": "old\n", "EXA_2.txt": "not ours\n", "c 3.txt": "c\n"}
        for name, text in files.items():
            with open(os.path.join(self.net, name), "w", newline="") as f:
                f.write(text)
        # The download lies in the directory under the name the station's file would get.
        shutil.copy(fixture("erddap_three_buoys.csv"), os.path.join(self.net, "EXA_3.txt"))
        result = self.imported(["--station", "EXA", os.path.join(self.net, "EXA_3.txt")])
        self.assertIn("station EXA: EXA_4.txt,", result.stdout)
        with open(os.path.join(self.net, "ZAD_Stations_v1.txt"), newline="") as f:
            self.assertEqual(f.read(), "3\nstnid  filename  lon  lat  datum  conv\n"
                                       "'EX B'  'EXA.txt'  1 2 none -9999\r\n"
                                       "'C 3', 'c 3.txt', 5,\n 6 none 0.1\nEXA  EXA_4.txt  -10.5  52.25  none  -9999\n")
        self.assertEqual(sorted(os.listdir(self.net)), ["EXA_2.txt", "EXA_3.txt", "EXA_4.txt", "ZAD_Stations_v1.txt",
                                                        "c 3.txt", "old_exa.txt"])
        # Again: its own file is replaced, the list keeps its order with EXA last.
        self.imported(["--station", "EXA", fixture("erddap_three_buoys.csv")])
        self.imported(["--station", "EXC", fixture("erddap_three_buoys.csv")])
        self.imported(["--station", "EXA", fixture("erddap_three_buoys.csv")])
        with open(os.path.join(self.net, "ZAD_Stations_v1.txt")) as f:
            self.assertEqual([line.split()[0] for line in f.read().splitlines()[2:]], ["'EX", "'C", "6", "EXC", "EXA"])
        self.assertNotIn("EXA_5.txt", os.listdir(self.net))

    def test_manifest_buoy_and_gauge_in_one_station(self) -> None:
        result = self.imported([fixture("boston.toml")])
        buoy, gauge = fixture("ndbc_44013_realtime2_excerpt.txt"), fixture("coops_boston_made_up.json")
        self.assertEqual(result.stdout, (
            "station BOSTON: BOSTON.txt, lon -70.651, lat 42.346, datum MLLW, conv -9999\n"
            f"  {buoy} (NDBC realtime2): 160 records, 159 out of order; sentinels hs 125, tm 125, dir 125, tp 134\n"
            f"  {gauge} (CO-OPS JSON): 270 records; sentinels watlev 0\n"
            "  430 records, 27 hours written, 2022-04-21 00 to 2022-04-22 02; 315 sub-hourly records left out, "
            "0 duplicates\n"
            "  water levels: lowest 0.108 m, no shift\n"
            f"{self.net}/ZAD_Stations_v1.txt: 1 station\n"))
        got = self.converted()
        self.assertEqual(dict(got["watlev"]["BOSTON"])["2022-04-21 00"], "1.5740")
        self.assertEqual(dict(got["hs"]["BOSTON"])["2022-04-22 01"], "0.9000")

    def test_readme_example(self) -> None:
        # The README's worked example, quick form, from the source directory.
        result = run(["-o", self.net, "--station", "BOSTON", "--lon", "-70.651", "--lat", "42.346", "--datum", "MLLW",
                      "tests/import/fixtures/ndbc_44013_realtime2_excerpt.txt",
                      "tests/import/fixtures/coops_boston_made_up.json"], cwd=SOURCE)
        self.assertEqual(result.returncode, 0, result.stderr)
        quick = listing(self.net)
        shutil.rmtree(self.net)
        self.imported([fixture("boston.toml")])
        self.assertEqual(listing(self.net), quick)


@unittest.skipUnless(os.environ.get("ZAD2VORNE_BUILD"), "needs ZAD2VORNE_BUILD, the build tree to install from")
class Installed(unittest.TestCase):
    def test_installed_program_finds_its_modules(self) -> None:
        prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, prefix)
        install = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--component", "zad2vorne"],
                                 capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        program = os.path.join(prefix, "bin", "zad2vorne-import")
        self.assertTrue(os.access(program, os.X_OK))
        for path in ("share/man/man1/zad2vorne-import.1", "share/zad2vorne/python/zadimport/archives.py"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        net = os.path.join(prefix, "net")
        result = run(["-o", net, "--station", "EXC", fixture("erddap_three_buoys.csv")], program=[program], cwd=prefix)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(net)), ["EXC.txt", "ZAD_Stations_v1.txt"])


if __name__ == "__main__":
    unittest.main()
