#!/usr/bin/env python3
"""Runs check_deps.py on small source trees: each planted breach is refused, the allowed forms pass."""

import sys
from pathlib import Path

from source_tree_cases import run_cases

TOOLS = Path(__file__).resolve().parent


def feature(name, declared=""):
    return {f"app/features/{name}/CMakeLists.txt": f"olvarin_add_feature({name}{declared})\n"}


B_HEADER = {"app/features/b/domain/b.h": "#pragma once\n"}

# (name, {path under src/: text}, True when the checker must refuse the tree)
CASES = [
    ("a call into an undeclared feature",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "features/b/domain/b.h"\n'}, True),
    ("a call into an undeclared feature, included in angle brackets",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": "#include <features/b/domain/b.h>\n"}, True),
    ("a call into an undeclared feature, included by a relative path",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "../../b/domain/b.h"\n'}, True),
    ("a call into an undeclared feature, spelt from the source folder",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "app/features/b/domain/b.h"\n'}, True),
    ("a call into an undeclared feature, spelt from the source folder in angle brackets",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": "#include <app/features/b/domain/b.h>\n"}, True),
    ("a call into an undeclared feature through a path that leaves its own feature",
     {**feature("a"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "features/a/../b/domain/b.h"\n'}, True),
    ("a call into an undeclared feature through a relative path with a turn inside",
     {**feature("a"), **feature("b"), **B_HEADER, "app/features/a/domain/a.h": "#pragma once\n",
      "app/features/a/data/a.cpp": '#include "../domain/../../b/domain/b.h"\n'}, True),
    ("a declared use spelt from the source folder",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "app/features/b/domain/b.h"\n'}, False),
    ("a declared use through a path with a turn inside",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "features/b/data/../domain/b.h"\n'}, False),
    ("a relative include within the feature",
     {**feature("a"), "app/features/a/domain/a.h": "#pragma once\n",
      "app/features/a/data/a.cpp": '#include "../domain/a.h"\n'}, False),
    ("a declared private use",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "features/b/domain/b.h"\n'}, False),
    ("a header hands on a private dependency",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n'}, True),
    ("a header hands on a public dependency",
     {**feature("a", "\n    PUBLIC_DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n'}, False),
    ("screens use what only the logic declares privately",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": '#include "features/b/domain/b.h"\n',
      "app/features/a/presentation/a_page.cpp": '#include "features/b/domain/b.h"\n'}, True),
    ("screens use what the logic hands on",
     {**feature("a", "\n    PUBLIC_DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n',
      "app/features/a/presentation/a_page.h": '#include "features/b/domain/b.h"\n'}, False),
    ("screens use another feature's screens through the logic's public dependency",
     {**feature("a", "\n    PUBLIC_DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/b/presentation/b_page.h": "#pragma once\n",
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n',
      "app/features/a/presentation/a_page.cpp": '#include "features/b/presentation/b_page.h"\n'}, True),
    ("screens declare another feature's screens beside its public logic",
     {**feature("a", "\n    PUBLIC_DEPENDS b\n    SCREENS_DEPEND b"), **feature("b"), **B_HEADER,
      "app/features/b/presentation/b_page.h": "#pragma once\n",
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n',
      "app/features/a/presentation/a_page.cpp": '#include "features/b/presentation/b_page.h"\n'}, False),
    ("a screens header hands on a private screens dependency",
     {**feature("a", "\n    SCREENS_DEPEND b"), **feature("b"), **B_HEADER,
      "app/features/a/presentation/a_page.h": '#include "features/b/domain/b.h"\n'}, True),
    ("a screens header hands on a public screens dependency",
     {**feature("a", "\n    SCREENS_PUBLIC_DEPEND b"), **feature("b"), **B_HEADER,
      "app/features/a/presentation/a_page.h": '#include "features/b/domain/b.h"\n'}, False),
    ("a declared use spelt in angle brackets",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": "#include <features/b/domain/b.h>\n"}, False),
    ("a declaration nothing includes",
     {**feature("a", "\n    DEPENDS b"), **feature("b"), **B_HEADER,
      "app/features/a/data/a.cpp": "\n"}, True),
    ("a screens declaration the logic already hands on",
     {**feature("a", "\n    PUBLIC_DEPENDS b\n    SCREENS_DEPEND b"), **feature("b"), **B_HEADER,
      "app/features/a/domain/a.h": '#include "features/b/domain/b.h"\n',
      "app/features/a/presentation/a_page.cpp": '#include "features/b/domain/b.h"\n'}, True),
    ("a feature folder without its declarations", {"app/features/a/domain/a.h": "#pragma once\n"}, True),
    ("Qt Widgets in the core", {"app/core/network/probe.cpp": "#include <QtWidgets/QWidget>\n"}, True),
    ("Qt Widgets in the foundation", {"foundation/state/probe.cpp": "#include <QtWidgets/QWidget>\n"}, True),
    ("Qt Widgets below a feature's screens",
     {**feature("a"), "app/features/a/domain/a.cpp": "#include <QtWidgets/QLabel>\n"}, True),
    ("Qt Widgets in the shared widgets", {"app/core/widgets/field.cpp": "#include <QtWidgets/QWidget>\n"}, False),
    ("Qt Widgets in a feature's screens",
     {**feature("a"), "app/features/a/presentation/a_page.cpp": "#include <QtWidgets/QWidget>\n"}, False),
]


def main():
    return run_cases(TOOLS / "check_deps.py", CASES)


if __name__ == "__main__":
    sys.exit(main())
