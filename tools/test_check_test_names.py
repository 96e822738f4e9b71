#!/usr/bin/env python3
"""Runs check_test_names.py on small trees of test files: a name two files of one program both
define is refused, names that cannot meet in one batch pass."""

import subprocess
import sys
import tempfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
REGISTERED = '\nOLVARIN_TEST(TestX)\n'

# (files: path below tests/ -> text, True when the checker must refuse the tree)
CASES = [
    ("a function in two files of one program",
     {"app/features/x/tst_a.cpp": "namespace {\nVaultItem login(int id)\n{\n    return {};\n}\n}",
      "app/features/x/domain/tst_b.cpp": "namespace {\nVaultItem login(const QString &id, int n = 0)\n{\n}\n}"}, True),
    ("a struct in two files of one program",
     {"app/core/y/tst_a.cpp": "namespace {\nstruct Fixture\n{\n    int a;\n};\n}",
      "app/core/y/tst_b.cpp": "namespace {\n\nstruct Fixture {\n};\n} // namespace"}, True),
    ("a constant in two files of one program",
     {"app/tst_a.cpp": "namespace {\nconst QString kPassword = QStringLiteral(\"x\");\n}",
      "app/tst_b.cpp": "namespace {\nconstexpr QSize kPassword(1, 2);\n}"}, True),
    ("a file-scope static and a helper of one name",
     {"app/core/y/tst_a.cpp": "static double contrast(const QColor &a, const QColor &b)\n{\n    return 1;\n}",
      "app/core/y/tst_b.cpp": "namespace {\ndouble contrast(const QColor &a, const QColor &b)\n{\n}\n}"}, True),
    ("braces in texts",
     {"app/core/y/tst_a.cpp": "namespace {\nconst char *open = \"{\";\nint helper()\n{\n    return '}';\n}\n}\n"
                              "class TestA : public QObject\n{\n    int value()\n    {\n        return 1;\n    }\n};",
      "app/core/y/tst_b.cpp": "namespace {\nint value()\n{\n    return 2;\n}\n}"}, False),
    ("the same helper in two programs",
     {"app/features/x/tst_a.cpp": "namespace {\nint helper()\n{\n    return 1;\n}\n}",
      "app/features/z/tst_b.cpp": "namespace {\nint helper()\n{\n    return 2;\n}\n}"}, False),
    ("members, locals and calls of one name",
     {"app/features/x/tst_a.cpp": "namespace {\nstruct A\n{\n    int run(int v);\n    int value = 1;\n};\n"
                                  "int first()\n{\n    const int value = run(1);\n    return value;\n}\n}",
      "app/features/x/tst_b.cpp": "namespace {\nint second()\n{\n    int value = run(2);\n    return value;\n}\n}\n"
                                  "class TestB : public QObject\n{\n    void run();\n};"}, False),
    ("a file with a main of its own",
     {"app/features/x/tst_a.cpp": "namespace {\nint helper()\n{\n    return 1;\n}\n}",
      "app/features/x/tst_b.cpp": "namespace {\nint helper()\n{\n    return 2;\n}\n}\nint main()\n{\n}"}, False),
]


def main() -> int:
    failures = 0
    for name, files, refused in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                target = Path(root) / path
                target.parent.mkdir(parents=True, exist_ok=True)
                own_main = 'int main()' in text
                target.write_text(text + ('' if own_main else REGISTERED), encoding='utf-8')
            run = subprocess.run([sys.executable, str(TOOLS / 'check_test_names.py'), root],
                                 capture_output=True, text=True)
            if (run.returncode != 0) != refused:
                failures += 1
                print(f'FAIL {name}: expected {"refusal" if refused else "pass"}, got {run.returncode}\n{run.stdout}')
    print(f'{len(CASES) - failures} of {len(CASES)} cases pass')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
