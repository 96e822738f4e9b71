#!/usr/bin/env python3
"""Runs check_roles.py on small source trees: each planted breach is refused, the typed call passes."""

import sys
from pathlib import Path

from source_tree_cases import run_cases

TOOLS = Path(__file__).resolve().parent

ROLES_CPP = {"app/core/theme/color_roles.cpp":
             "void setRole(QWidget *w, const char *role)\n{\n    w->setProperty(kRoleProperty, role);\n}\n"}

# (name, {path under src/: text}, True when the checker must refuse the tree, or a text its report
# must contain)
CASES = [
    ("the roles' own file sets the property", ROLES_CPP, False),
    ("a role constant through the typed call",
     {**ROLES_CPP, "app/features/a/presentation/a_page.cpp":
      "    ColorRoles::setRole(label, ColorRoles::kMuted);\n"
      "    ColorRoles::setRole(m_value, muted ? ColorRoles::kMuted : nullptr);\n"}, False),
    ("the property with a literal role",
     {"app/features/a/presentation/a_page.cpp": '    label->setProperty(AppTheme::kRoleProperty, "muted");\n'},
     "a_page.cpp:1: sets the role property itself"),
    ("the property with a literal role in a Qt string",
     {"app/core/widgets/tile.cpp": '\n\n    setProperty(AppTheme::kRoleProperty, QStringLiteral("card"));\n'},
     "tile.cpp:3: sets the role property itself"),
    ("the property named by its text",
     {"app/features/a/presentation/a_page.cpp": '    label->setProperty("role", QStringLiteral("muted"));\n'},
     True),
    ("the property over two lines",
     {"app/features/a/presentation/a_page.cpp": "    label->setProperty(\n        ColorRoles::kRoleProperty,\n"
      "        ColorRoles::kMuted);\n"}, True),
    ("the typed call with a literal role",
     {"app/features/a/presentation/a_page.cpp": '    ColorRoles::setRole(label, "muted");\n'},
     "a_page.cpp:1: names a role by a string literal"),
    ("the typed call with a literal role in a Qt string, on a found child",
     {"app/features/a/presentation/a_page.cpp":
      '    ColorRoles::setRole(findChild<QLabel *>(QStringLiteral("x")), QStringLiteral("card").toLatin1());\n'},
     True),
    ("another property with a literal",
     {"app/features/a/presentation/a_page.cpp": '    button->setProperty(AppTheme::kVariantProperty, "text");\n'},
     False),
]


def main():
    return run_cases(TOOLS / "check_roles.py", CASES)


if __name__ == "__main__":
    sys.exit(main())
