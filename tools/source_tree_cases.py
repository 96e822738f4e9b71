"""Runs a source checker on small planted source trees, as the checkers' own tests do."""

import subprocess
import sys
import tempfile
from pathlib import Path


def run_cases(checker, cases):
    """Each case is (name, {path under src/: text}, refused): True when the checker must refuse the
    tree, False when it must accept it, or a text its report must contain. Returns the exit code."""
    failures = 0
    for name, files, refused in cases:
        with tempfile.TemporaryDirectory() as tmp:
            for path, text in files.items():
                full = Path(tmp) / path
                full.parent.mkdir(parents=True, exist_ok=True)
                full.write_text(text, encoding="utf-8")
            result = subprocess.run([sys.executable, str(checker), "--src", tmp], capture_output=True, text=True)
        ok = result.returncode == (1 if refused else 0)
        if isinstance(refused, str):
            ok = ok and refused in result.stdout
        print(("PASS " if ok else "FAIL ") + ("refused: " if refused else "accepted: ") + name)
        if not ok:
            print("    " + (result.stdout.strip() or "(no breach listed)"))
        failures += 0 if ok else 1
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0
