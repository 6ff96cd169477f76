# SPDX-License-Identifier: Apache-2.0
"""Tests of the built zad2vorne-plot where matplotlib or numpy is missing: --help and --version
answer, a run says which package to install, with status 2 and no traceback."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = os.environ.get("ZAD2VORNE_PLOT", "")
VERSION = os.environ.get("ZAD2VORNE_VERSION", "")
VERSION_TEXT = (f"zad2vorne-plot {VERSION}\n"
                "Copyright 2026 The zad2vorne authors\n"
                "License Apache-2.0: Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n")


def run(args: list[str], missing: tuple[str, ...] = (), stdout: str | None = None) -> subprocess.CompletedProcess:
    """Run the program with the modules `missing` hidden, as if not installed; its standard
    output captured, or the file `stdout`."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH")}
    with tempfile.TemporaryDirectory() as hidden:
        for module in missing:
            # found before the installed one, it refuses as a missing module does
            os.makedirs(os.path.join(hidden, module))
            with open(os.path.join(hidden, module, "__init__.py"), "w") as f:
                f.write(f"raise ModuleNotFoundError(\"No module named '{module}'\", name='{module}')\n")
        env["PYTHONPATH"] = hidden
        if stdout is None:
            return subprocess.run([sys.executable, PROGRAM, *args], capture_output=True, text=True, env=env,
                                  timeout=120)
        with open(stdout, "w") as out:
            return subprocess.run([sys.executable, PROGRAM, *args], stdout=out, stderr=subprocess.PIPE,
                                  text=True, env=env, timeout=120)


@unittest.skipUnless(PROGRAM and VERSION, "needs ZAD2VORNE_PLOT, the built program, and ZAD2VORNE_VERSION")
class WithoutMatplotlib(unittest.TestCase):
    def test_a_run_names_the_packages(self) -> None:
        for missing in (("matplotlib",), ("numpy",), ("matplotlib", "numpy")):
            with self.subTest(missing=missing):
                # the first the program imports of those it cannot: hidden here or not installed
                first = next(m for m in ("matplotlib", "numpy")
                             if m in missing or importlib.util.find_spec(m) is None)
                result = run(["-C", "."], missing)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, "", f"zad2vorne-plot: No module named '{first}': install the packages "
                                         "python3-matplotlib and python3-numpy "
                                         "(on Windows: py -m pip install matplotlib numpy)\n"))

    def test_help_version_and_refusals_answer(self) -> None:
        for missing in ((), ("matplotlib", "numpy")):
            with self.subTest(missing=missing):
                for flag in ("-V", "--version"):
                    result = run([flag], missing)
                    self.assertEqual((result.returncode, result.stdout, result.stderr), (0, VERSION_TEXT, ""))
                result = run(["--help"], missing)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith("usage: zad2vorne-plot [-h] [-C DIR]"))
                if os.path.exists("/dev/full"):
                    for flag in ("--help", "--version"):
                        result = run([flag], missing, stdout="/dev/full")
                        self.assertEqual((result.returncode, result.stderr),
                                         (2, "zad2vorne-plot: standard output: No space left on device\n"))
                result = run(["--dpi", "5"], missing)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn("zad2vorne-plot: error: argument --dpi: not an integer from 10 to 1000: '5'",
                              result.stderr)


if __name__ == "__main__":
    unittest.main()
