# SPDX-License-Identifier: Apache-2.0
"""Tests of zad2vorne-plot run as a program, without a display: images, options, refusals, install."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.path.join(SOURCE, "plot", "zad2vorne-plot")
EXAMPLES = os.path.join(SOURCE, "examples", "expected")
QUICK = os.path.join(SOURCE, "tests", "golden", "quick")
MAGIC = {"png": b"\x89PNG\r\n\x1a\n", "svg": b"<?xml", "pdf": b"%PDF-"}
EXAMPLE_STATIONS = ["CSI06", "CSI09", "BUOY42040", "GI01"]


def run(args: list[str], program: list[str] = [sys.executable, PROGRAM], cwd: str | None = None):
    """Run a program headless and return its completed process, output as text."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MPLBACKEND")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return subprocess.run(program + args, capture_output=True, text=True, env=env, cwd=cwd, timeout=300)


class PlotProgram(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def assert_images(self, directory: str, names: list[str], kind: str = "png") -> None:
        self.assertEqual(sorted(os.listdir(directory)), sorted(f"{n}.{kind}" for n in names))
        for n in names:
            with open(os.path.join(directory, f"{n}.{kind}"), "rb") as f:
                self.assertEqual(f.read(len(MAGIC[kind])), MAGIC[kind], n)

    def test_one_image_per_station_of_the_examples(self) -> None:
        out = os.path.join(self.dir, "made", "here")
        result = run(["-C", EXAMPLES, "-o", out])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, "".join(f"{out}/{n}.png\n" for n in EXAMPLE_STATIONS))
        self.assert_images(out, EXAMPLE_STATIONS)

    def test_quick_network_in_the_current_directory(self) -> None:
        for name in os.listdir(QUICK):
            if name.endswith(".VORNE"):
                shutil.copy(os.path.join(QUICK, name), self.dir)
        result = run([], cwd=self.dir)
        names = [f"STN{k:05d}" for k in range(1, 13)]
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, "".join(f"./{n}.png\n" for n in names))
        pngs = [n for n in os.listdir(self.dir) if n.endswith(".png")]
        self.assertEqual(sorted(pngs), [f"{n}.png" for n in names])

    def test_station_filter_and_formats(self) -> None:
        for kind in ("svg", "pdf", "png"):
            with self.subTest(kind=kind):
                out = os.path.join(self.dir, kind)
                result = run(["-C", EXAMPLES, "-o", out, "--station", "GI01", "-s", "CSI09", "-f", kind])
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, f"{out}/CSI09.{kind}\n{out}/GI01.{kind}\n")
                self.assert_images(out, ["CSI09", "GI01"], kind)

    def test_refusals(self) -> None:
        bad = os.path.join(self.dir, "bad")
        shutil.copytree(EXAMPLES, bad)
        with open(os.path.join(bad, "tp_ZAD_v1.VORNE"), "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[9] = lines[9][:20] + b"x" + lines[9][21:]  # the day of line 10
        with open(os.path.join(bad, "tp_ZAD_v1.VORNE"), "wb") as f:
            f.write(b"\r\n".join(lines))
        rows = [
            (["-C", bad], f"zad2vorne-plot: {bad}/tp_ZAD_v1.VORNE:10: the day field '     1x' of the"
                          " record line is not an integer\n"),
            (["-C", self.dir], f"zad2vorne-plot: {self.dir}/hs_ZAD_v1.VORNE: No such file or directory\n"),
            (["-C", EXAMPLES, "-s", "CSI06", "-s", "NOPE", "-s", "X"],
             f"zad2vorne-plot: {EXAMPLES}/hs_ZAD_v1.VORNE: no station NOPE, X\n"),
            (["-C", EXAMPLES, "-o", os.path.join(EXAMPLES, "hs_ZAD_v1.VORNE")],
             f"zad2vorne-plot: {EXAMPLES}/hs_ZAD_v1.VORNE: File exists\n"),
        ]
        for args, stderr in rows:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", stderr))
        self.assertEqual(os.listdir(self.dir), ["bad"])

    def test_bad_arguments(self) -> None:
        for args, error in ((["-f", "gif"], "argument -f/--format: invalid choice: 'gif'"),
                            (["extra"], "unrecognized arguments: extra"),
                            (["-C"], "argument -C/--directory: expected one argument")):
            with self.subTest(args=args):
                result = run(args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn(f"zad2vorne-plot: error: {error}", result.stderr)

    def test_help_and_version(self) -> None:
        result = run(["--help"])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("usage: zad2vorne-plot [-h] [-C DIR] [-o DIR] [-s ID]"))
        for option in ("--directory", "--output", "--station", "--format", "--version"):
            self.assertIn(option, result.stdout)
        # --version of the built program: without_matplotlib_test.py


@unittest.skipUnless(os.environ.get("ZAD2VORNE_BUILD"), "needs ZAD2VORNE_BUILD, the build tree to install from")
class Installed(unittest.TestCase):
    def test_installed_program_finds_its_module(self) -> None:
        prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, prefix)
        install = subprocess.run(["cmake", "--install", os.environ["ZAD2VORNE_BUILD"], "--prefix", prefix,
                                  "--component", "plot"], capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        program = os.path.join(prefix, "bin", "zad2vorne-plot")
        self.assertTrue(os.access(program, os.X_OK))
        for page in ("man/man1/zad2vorne-plot.1", "share/zad2vorne/python/vorne.py",
                     "share/zad2vorne/python/vorne_findings.py"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, "share", page) if page.startswith("man")
                                           else os.path.join(prefix, page)), page)
        # Run by its own first line, from elsewhere, so only the installed module can be found.
        out = os.path.join(prefix, "images")
        result = run(["-C", EXAMPLES, "-o", out, "-s", "BUOY42040"], program=[program], cwd=prefix)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(os.listdir(out), ["BUOY42040.png"])


if __name__ == "__main__":
    unittest.main()
