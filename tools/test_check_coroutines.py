#!/usr/bin/env python3
"""Runs check_coroutines.py on small snippets: the harmful forms are refused, the usual ones pass."""

import subprocess
import sys
import tempfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parent

# (snippet, True when the checker must refuse it)
CASES = [
    ("QCoro::Task<Pair> f() { co_return Pair{co_await a(), 1}; }", True),
    ("QCoro::Task<Pair> f() { co_return {co_await a(), 1}; }", True),
    ("QCoro::Task<void> f() { Pair p{1, co_await a()}; }", True),
    ("QCoro::Task<void> f() { auto p = Pair{.x = co_await a()}; }", True),
    ("QCoro::Task<void> f() { use(Outer{Inner{co_await a()}}); }", True),
    ("QCoro::Task<void> f() { co_await Awaiter{dialog}; }", True),
    ("QCoro::Task<void> f() { co_await ns::Awaiter<int>{dialog}; }", True),
    ("QCoro::Task<void> f() { const auto x = co_await a(); Pair p{x, 1}; }", False),
    ("QCoro::Task<void> f() { if (x) { co_await a(); } else { co_await b(); } }", False),
    ("QCoro::Task<void> f() { for (int i : v) { co_await a(i); } }", False),
    ("QCoro::Task<void> f() { try { co_await a(); } catch (...) { } }", False),
    ("struct S { QCoro::Task<void> f() { co_await a(); } };", False),
    ("auto g = Holder{[]() -> QCoro::Task<void> { co_await a(); }};", False),
    ("QCoro::Task<void> f() { auto t = [&] { return 1; }; co_await a(); }", False),
    ("QCoro::Task<void> f() { switch (x) { case 1: { co_await a(); break; } } }", False),
    ("QCoro::Task<void> f() { Awaiter awaiter{dialog}; co_await awaiter; }", False),
    ("// Pair{co_await a()} in a comment\nQCoro::Task<void> f() { log(\"{co_await}\"); }", False),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for number, (snippet, harmful) in enumerate(CASES):
            path = Path(tmp) / f"case_{number}.cpp"
            path.write_text(snippet + "\n", encoding="utf-8")
            result = subprocess.run([sys.executable, str(TOOLS / "check_coroutines.py"), str(path)],
                                    capture_output=True, text=True)
            ok = result.returncode == (1 if harmful else 0)
            print(("PASS " if ok else "FAIL ") + ("refused: " if harmful else "accepted: ") + snippet.replace("\n", " "))
            failures += 0 if ok else 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
