# SPDX-License-Identifier: Apache-2.0
"""Run a test script, or skip it when a module it needs cannot be imported.

    python3 skip_without.py matplotlib numpy -- zad2vorne_plot_test.py -v

A missing module ends this with status 77, which CTest reports as a skipped test (its
SKIP_RETURN_CODE), after lines that name the modules and the Debian packages that have them.
"""

import importlib
import os
import sys

SKIPPED = 77
PACKAGES = {"matplotlib": "python3-matplotlib", "numpy": "python3-numpy"}


def main(argv: list[str]) -> int:
    split = argv.index("--")
    modules, command = argv[:split], argv[split + 1:]
    missing = []
    for module in modules:
        try:
            importlib.import_module(module)
        except ImportError as e:
            missing.append(module)
            print(f"SKIPPED: {sys.executable} cannot import {module} ({e})", flush=True)
    if missing:
        print(f"SKIPPED: install {' and '.join(PACKAGES.get(m, m) for m in missing)}", flush=True)
        return SKIPPED
    os.execv(sys.executable, [sys.executable, *command])
    return 1  # not reached: execv returns only by raising


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
