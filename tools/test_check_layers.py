#!/usr/bin/env python3
"""Runs check_layers.py on small source trees: each planted breach is refused, the allowed forms pass."""

import sys
from pathlib import Path

from source_tree_cases import run_cases

TOOLS = Path(__file__).resolve().parent

# (name, {path under src/: text}, True when the checker must refuse the tree, or a text its report
# must contain)
CASES = [
    ("platform includes core", {"platform/files/reader.cpp": '#include "core/errors.h"\n'}, True),
    ("core includes platform", {"app/core/errors.cpp": '#include "platform/platform_error.h"\n'}, False),
    ("foundation includes core", {"foundation/state/provider.h": '#include "core/errors.h"\n'}, True),
    ("core includes the foundation", {"app/core/errors.cpp": '#include "foundation/state/provider.h"\n'},
     False),
    ("features include the shell", {"app/features/a/domain/a.cpp": '#include "shell/route.h"\n'}, True),
    ("feature cycle", {"app/features/a/presentation/a.cpp": '#include "features/b/domain/b.h"\n',
                       "app/features/b/domain/b.cpp": '#include "features/a/domain/a.h"\n'}, True),
    ("widgets under domain/", {"app/features/a/domain/a.cpp": "#include <QWidget>\n"}, True),
    ("presentation under data/",
     {"app/features/a/data/a.cpp": '#include "features/a/presentation/a_page.h"\n'}, True),
    ("settings opens a page", {"app/features/settings/presentation/links.cpp":
                               '#include "features/audit_log/presentation/audit_log_page.h"\n'}, True),
    ("settings builds a tile", {"app/features/settings/presentation/links.cpp":
                                '#include "features/webauthn/presentation/passkey_settings_tile.h"\n'}, True),
    ("settings opens its own page", {"app/features/settings/presentation/settings_page.cpp":
                                     '#include "features/settings/presentation/privacy_policy_page.h"\n'}, False),
    ("settings embeds a widget", {"app/features/settings/presentation/server_section.cpp":
                                  '#include "features/server_config/presentation/server_url_field.h"\n'}, False),
    ("the application links pages", {"app/shell/default_settings_page_links.cpp":
                                     '#include "features/audit_log/presentation/audit_log_page.h"\n'}, False),
    ("a feature installs another's wiring", {"app/features/b/presentation/b_wiring.cpp":
                                            '#include "features/a/domain/a_wiring.h"\n'}, True),
    ("a feature installs its own wiring elsewhere", {"app/features/a/presentation/a_page.cpp":
                                                     '#include "features/a/domain/a_wiring.h"\n'}, True),
    ("the application installs a feature's wiring",
     {"app/features/a/domain/a_wiring.cpp": '#include "features/a/domain/a_wiring.h"\n',
      "app/shell/feature_wiring.cpp": '#include "features/a/domain/a_wiring.h"\n'}, False),
    ("a file format under platform", {"platform/keepass/keepass_database_reader.h": "#pragma once\n"}, True),
    ("a format's reader file under platform", {"platform/files/kdbx_reader.cpp": "\n"}, True),
    ("a file format in core", {"app/core/keepass/keepass_database_reader.h": "#pragma once\n"}, False),
    ("vault widget in core/widgets", {"app/core/widgets/vault_dialogs.h": "#pragma once\n"}, True),
    ("shared dialog in core/widgets", {"app/core/widgets/confirm_dialog.h": "#pragma once\n"}, False),
    # What a file defines: a declaration in one feature with its body in another hides an edge
    # from the include lines.
    ("a feature defines another's function",
     {"app/features/a/domain/seam.h": "#pragma once\nstd::shared_ptr<Seam> makeSeam(Ref &ref);\n",
      "app/features/b/domain/seam_impl.cpp": '#include "features/a/domain/seam.h"\n'
                                             "std::shared_ptr<Seam> makeSeam(Ref &ref)\n{\n    return {};\n}\n"},
     True),
    ("a feature defines another's class",
     {"app/features/a/data/source.h": "#pragma once\nclass QtSource : public Source\n{\npublic:\n"
                                      "    void pick() override;\n};\n",
      "app/features/b/data/source.cpp": '#include "features/a/data/source.h"\nvoid QtSource::pick() {}\n'},
     True),
    ("a feature defines another's variable",
     {"app/features/a/domain/prompt.h": "#pragma once\nextern const Provider<Prompt> promptProvider;\n",
      "app/features/b/domain/prompt.cpp": '#include "features/a/domain/prompt.h"\n'
                                          "const Provider<Prompt> promptProvider{[](Ref &) { return nullptr; }};\n"},
     True),
    ("the application defines a feature's function",
     {"app/features/a/domain/lock.h": "#pragma once\nstd::shared_ptr<Lock> makeLock(Ref &ref);\n",
      "app/shell/lock.cpp": '#include "features/a/domain/lock.h"\nstd::shared_ptr<Lock> makeLock(Ref &) { return {}; }\n'},
     True),
    ("a screen file defines its feature's data/",
     {"app/features/a/data/source.h": "#pragma once\nstd::optional<QString> readText(const QString &path);\n",
      "app/features/a/presentation/qt_source.h": '#pragma once\n#include "features/a/data/source.h"\n',
      "app/features/a/presentation/qt_source.cpp":
          '#include "features/a/presentation/qt_source.h"\n'
          "std::optional<QString> readText(const QString &path)\n{\n    return path;\n}\n"},
     True),
    ("a definition closes a feature cycle",
     {"app/features/a/domain/seam.h": "#pragma once\nstd::shared_ptr<Seam> makeSeam(Ref &ref);\n",
      "app/features/b/domain/seam_impl.cpp": '#include "features/a/domain/seam.h"\n'
                                             "std::shared_ptr<Seam> makeSeam(Ref &ref) { return {}; }\n"},
     "feature cycle a <-> b"),
    ("the application supplies a seam through its own header",
     {"app/features/a/domain/seam.h": "#pragma once\ninline const Provider<Seam> seamProvider{notWired<Seam>(\"seam\")};\n",
      "app/shell/seam_impl.h": '#pragma once\n#include "features/a/domain/seam.h"\n'
                             "std::shared_ptr<Seam> makeSeam(Ref &ref);\n",
      "app/shell/seam_impl.cpp": '#include "app/seam_impl.h"\nnamespace {\nclass Impl : public Seam\n{\n};\n}\n'
                               "std::shared_ptr<Seam> makeSeam(Ref &) { return std::make_shared<Impl>(); }\n"},
     False),
    ("a screen file defines what its own header declares",
     {"app/features/a/data/source.h": "#pragma once\nclass Source\n{\npublic:\n    virtual void pick() = 0;\n};\n",
      "app/features/a/presentation/qt_source.h": '#pragma once\n#include "features/a/data/source.h"\n'
                                                 "class QtSource : public Source\n{\n    void pick() override;\n};\n",
      "app/features/a/presentation/qt_source.cpp": '#include "features/a/presentation/qt_source.h"\n'
                                                   "void QtSource::pick() {}\n"},
     False),
    ("a constructor's initialisers and a function's own locals",
     {"app/features/a/domain/counter.h": "#pragma once\nclass Counter\n{\npublic:\n    Counter();\n};\n"
                                         "int count(int n);\n",
      "app/features/b/domain/counter_user.cpp":
          '#include "features/a/domain/counter.h"\n'
          "namespace {\nint count(int n) { return n; }\n}\n"
          "struct Local\n{\n    Local() : m{count(1)}, n(count(2)) {}\n    int m, n;\n};\n"
          "void use()\n{\n    int count(3);\n    Counter c;\n}\n"},
     False),
]


def main():
    return run_cases(TOOLS / "check_layers.py", CASES)


if __name__ == "__main__":
    sys.exit(main())
