#!/usr/bin/env python3
"""Refuses C++ files of src/ and tests/ whose layout differs from what .clang-format gives.

Usage: check_format.py ROOT ; prints clang-format's findings and exits 1 when there is one, 77
(skipped) when clang-format is not installed.
"""

import shutil
import subprocess
import sys
from pathlib import Path

SKIPPED = 77


def main() -> int:
    root = Path(sys.argv[1])
    clang_format = shutil.which("clang-format")
    if not clang_format:
        print("clang-format is not installed: layout not checked")
        return SKIPPED
    files = sorted(str(p) for folder in ("src", "tests") for pattern in ("*.cpp", "*.h")
                   for p in (root / folder).rglob(pattern))
    failed = False
    # Batches keep each command line short.
    for at in range(0, len(files), 200):
        run = subprocess.run([clang_format, "--dry-run", "-Werror", *files[at:at + 200]],
                             capture_output=True, text=True)
        if run.returncode != 0:
            failed = True
            sys.stdout.write(run.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
