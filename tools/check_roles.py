#!/usr/bin/env python3
"""Checks that widgets name their role in the look through the one typed call.

The application's style sheet colours a widget by its role (src/app/core/theme/color_roles.h), and
the contrast checks cover the roles it declares. A role given as a text of its own may be one the
sheet does not know (a misspelt role leaves the widget in the default colours, silently), and a
role set as a plain property is not restyled once the widget is shown. So:

  - the role property is set only inside the roles' own file: elsewhere no `setProperty` names
    `kRoleProperty` or the property's text "role";
  - `ColorRoles::setRole` takes a role constant, never a string literal.

Usage: check_roles.py [--src DIR]
Exits 1 and lists every breach.
"""
import argparse
import os
import re
import sys

OWN_FILE = 'app/core/theme/color_roles.cpp'
PROPERTY_SET = re.compile(r'setProperty\s*\(\s*(?:(?:[A-Za-z_]\w*::)*kRoleProperty\b|"role")')
SET_ROLE = re.compile(r'\bsetRole\s*\(')
LITERAL = re.compile(r'\s*(?:QStringLiteral\s*\(|QLatin1String\s*\(|u8?)?"')


def second_argument(text, start):
    """The offset of the call's second argument, the call's open parenthesis just before start."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                return None
            depth -= 1
        elif c == ',' and depth == 0:
            return i + 1
        elif c == ';':
            return None
    return None


def source_files(folder):
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(base, name)


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--src', default=os.path.join(os.path.dirname(__file__), '..', 'src'))
    args = parser.parse_args()
    src = os.path.normpath(args.src)
    breaches = []
    for path in source_files(src):
        rel = os.path.relpath(path, src).replace(os.sep, '/')
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        if rel != OWN_FILE:
            for m in PROPERTY_SET.finditer(text):
                breaches.append(f'{rel}:{line_of(text, m.start())}: sets the role property itself; '
                                f'use ColorRoles::setRole')
        for m in SET_ROLE.finditer(text):
            argument = second_argument(text, m.end())
            if argument is None or not LITERAL.match(text, argument):
                continue
            breaches.append(f'{rel}:{line_of(text, m.start())}: names a role by a string literal; '
                            f'use a ColorRoles constant')
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
