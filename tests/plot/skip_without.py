# SPDX-License-Identifier: Apache-2.0
"""Run a test script, or skip it when a module it needs cannot be imported.

    python3 skip_without.py matplotlib numpy -- zad2vorne_plot_test.py -v

A missing module ends this with status 77, which CTest reports as a skipped test (its
SKIP_RETURN_CODE), after a line that names the module and the Debian package that has it.
"""

import importlib
import os
import sys

SKIPPED = 77
PACKAGES = {"matplotlib": "python3-matplotlib", "numpy": "python3-numpy"}


def main(argv: list[str]) -> int:
    split = argv.index("--")
    modules, command = argv[:split], argv[split + 1:]
    for module in modules:
        try:
            importlib.import_module(module)
        except ImportError as e:
            package = PACKAGES.get(module, module)
            print(f"SKIPPED: {sys.executable} cannot import {module} ({e}); install {package}",
                  flush=True)
            return SKIPPED
    os.execv(sys.executable, [sys.executable, *command])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
