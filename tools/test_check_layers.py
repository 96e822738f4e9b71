#!/usr/bin/env python3
"""Runs check_layers.py on small source trees: each planted breach is refused, the allowed forms pass."""

import subprocess
import sys
import tempfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parent

# (name, {path under src/: text}, True when the checker must refuse the tree)
CASES = [
    ("platform includes core", {"platform/files/reader.cpp": '#include "core/errors.h"\n'}, True),
    ("core includes platform", {"app/core/errors.cpp": '#include "platform/platform_error.h"\n'}, False),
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
    ("the application links pages", {"app/app/settings_page_links.cpp":
                                     '#include "features/audit_log/presentation/audit_log_page.h"\n'}, False),
    ("a file format under platform", {"platform/keepass/keepass_database_reader.h": "#pragma once\n"}, True),
    ("a format's reader file under platform", {"platform/files/kdbx_reader.cpp": "\n"}, True),
    ("a file format in core", {"app/core/keepass/keepass_database_reader.h": "#pragma once\n"}, False),
    ("vault widget in core/widgets", {"app/core/widgets/vault_dialogs.h": "#pragma once\n"}, True),
    ("shared dialog in core/widgets", {"app/core/widgets/confirm_dialog.h": "#pragma once\n"}, False),
]


def main():
    failures = 0
    for name, files, refused in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            for path, text in files.items():
                full = Path(tmp) / path
                full.parent.mkdir(parents=True, exist_ok=True)
                full.write_text(text, encoding="utf-8")
            result = subprocess.run([sys.executable, str(TOOLS / "check_layers.py"), "--src", tmp],
                                    capture_output=True, text=True)
        ok = result.returncode == (1 if refused else 0)
        print(("PASS " if ok else "FAIL ") + ("refused: " if refused else "accepted: ") + name)
        if not ok:
            print("    " + (result.stdout.strip() or "(no breach listed)"))
        failures += 0 if ok else 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
