#!/usr/bin/env python3
"""Checks that each feature's include lines match what its CMakeLists.txt declares.

A feature's libraries link the features they declare (cmake/OlvarinTargets.cmake): DEPENDS and
SCREENS_DEPEND privately, PUBLIC_DEPENDS and SCREENS_PUBLIC_DEPEND for their users too. The linker
refuses a call into a feature that is not declared, but not a header-only use (an inline function,
a constant, a type), and it cannot tell a private use from one a header hands on. So:

  - a file under a feature's domain/ or data/ that includes another feature's header needs that
    feature in DEPENDS or PUBLIC_DEPENDS; a header there needs it in PUBLIC_DEPENDS;
  - a file under presentation/ needs the feature in SCREENS_DEPEND or SCREENS_PUBLIC_DEPEND, or,
    for a header of the feature's logic, in the logic's PUBLIC_DEPENDS (the screens link their own
    logic publicly, which brings the other feature's logic but not its screens); a header there
    needs the public form;
  - a declared feature that no file of that library includes is a stale declaration, and so is a
    screens declaration of what the logic already hands on, unless the screens use that feature's
    screens;
  - an include names a header however it is spelt: `"features/..."`, `<features/...>`,
    `"app/features/..."` (from the source folder, also an include folder), a path relative to the
    including file (`"../../b/domain/b.h"`) and one with `..` inside (`"features/a/../b/domain/b.h"`)
    are one use;
  - nothing below the screens (foundation, platform, core outside widgets/ and theme/, a
    feature's domain/ and data/) includes a QtWidgets/ header: those libraries do not link
    Widgets, but Qt's include folder would still let such a header compile.

Usage: check_deps.py [--src DIR]
Exits 1 and lists every breach.
"""
import argparse
import os
import posixpath
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FEATURE_INCLUDE = re.compile(r'^features/([a-z0-9_]+)/')
KEYWORDS = ('DEPENDS', 'PUBLIC_DEPENDS', 'SCREENS_DEPEND', 'SCREENS_PUBLIC_DEPEND', 'LIBRARIES')


def declarations(cmake_text):
    """{keyword: set of names} of the olvarin_add_feature call in a feature's CMakeLists.txt."""
    call = re.search(r'olvarin_add_feature\s*\(([^)]*)\)', cmake_text)
    found = {k: set() for k in KEYWORDS}
    if not call:
        return None
    words = re.sub(r'#[^\n]*', '', call.group(1)).split()[1:]
    current = None
    for word in words:
        if word in KEYWORDS:
            current = word
        elif current:
            found[current].add(word)
    return found


def source_files(folder):
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def feature_header(src, path, bracket, target):
    """The features/-relative path an include names, whatever its spelling, or None."""
    if bracket == '"' and (target.startswith('.') or os.path.isfile(os.path.join(os.path.dirname(path), target))):
        # The compiler looks beside the including file first.
        resolved = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(path), target)),
                                   os.path.join(src, 'app'))
        return resolved.replace(os.sep, '/') if FEATURE_INCLUDE.match(resolved) else None
    # From an include folder: src/app, or src itself ("app/features/..."); a `..` inside the path
    # counts where it leads.
    named = posixpath.normpath(target)
    if named.startswith('app/'):
        named = named[len('app/'):]
    return named if FEATURE_INCLUDE.match(named) else None


def below_the_screens(rel):
    """True for a file (relative to src/) of a library that does not link Qt Widgets."""
    parts = rel.split('/')
    if parts[0] in ('foundation', 'platform'):
        return True
    if parts[:2] == ['app', 'l10n']:
        return True
    if parts[:2] == ['app', 'core']:
        return len(parts) < 4 or parts[2] not in ('widgets', 'theme')
    if parts[:2] == ['app', 'features'] and len(parts) > 4:
        return parts[3] in ('domain', 'data')
    return False


def check_feature(src, name, declared, breaches):
    folder = os.path.join(src, 'app', 'features', name)
    logic_may = declared['DEPENDS'] | declared['PUBLIC_DEPENDS']
    screens_may = declared['SCREENS_DEPEND'] | declared['SCREENS_PUBLIC_DEPEND'] | declared['PUBLIC_DEPENDS']
    screens_declared = declared['SCREENS_DEPEND'] | declared['SCREENS_PUBLIC_DEPEND']
    used = {'logic': set(), 'screens': set(), 'shown': set()}
    for path in source_files(folder):
        rel = os.path.relpath(path, src)
        part = rel.split('/')[3] if len(rel.split('/')) > 4 else None
        side = 'screens' if part == 'presentation' else 'logic'
        header = path.endswith('.h')
        for number, bracket, written in includes(path):
            target = feature_header(src, path, bracket, written)
            m = FEATURE_INCLUDE.match(target) if target else None
            if not m or m.group(1) == name:
                continue
            other = m.group(1)
            used[side].add(other)
            where = f'{rel}:{number}'
            if side == 'logic':
                if other not in logic_may:
                    breaches.append(f'{where}: uses feature {other}, which {name} does not declare in DEPENDS')
                elif header and other not in declared['PUBLIC_DEPENDS']:
                    breaches.append(f'{where}: a header hands feature {other} on, but {name} declares it '
                                    f'privately (PUBLIC_DEPENDS)')
            else:
                # Another feature's screens come only with a screens declaration; its logic also
                # with what this feature's logic hands on.
                shown = target.split('/')[2:3] == ['presentation']
                if shown:
                    used['shown'].add(other)
                may = screens_declared if shown else screens_may
                public = declared['SCREENS_PUBLIC_DEPEND'] | (set() if shown else declared['PUBLIC_DEPENDS'])
                if other not in may:
                    breaches.append(f'{where}: uses feature {other}, which {name} does not declare in '
                                    f'SCREENS_DEPEND')
                elif header and other not in public:
                    breaches.append(f'{where}: a header hands feature {other} on, but {name} declares it '
                                    f'privately (SCREENS_PUBLIC_DEPEND)')
    for keyword in ('SCREENS_DEPEND', 'SCREENS_PUBLIC_DEPEND'):
        for other in sorted((declared[keyword] & declared['PUBLIC_DEPENDS']) - used['shown']):
            breaches.append(f'app/features/{name}/CMakeLists.txt: {keyword} names {other}, which the '
                            f'logic already hands on (PUBLIC_DEPENDS)')
    for keyword, side in (('DEPENDS', 'logic'), ('PUBLIC_DEPENDS', 'logic'),
                          ('SCREENS_DEPEND', 'screens'), ('SCREENS_PUBLIC_DEPEND', 'screens')):
        for other in sorted(declared[keyword] - used[side]):
            breaches.append(f'app/features/{name}/CMakeLists.txt: {keyword} names {other}, which no '
                            f'{"domain/ or data/" if side == "logic" else "presentation/"} file includes')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--src', default=os.path.join(os.path.dirname(__file__), '..', 'src'))
    args = parser.parse_args()
    src = os.path.normpath(args.src)
    breaches = []

    features = os.path.join(src, 'app', 'features')
    for name in sorted(os.listdir(features)) if os.path.isdir(features) else []:
        cmake = os.path.join(features, name, 'CMakeLists.txt')
        if not os.path.isdir(os.path.join(features, name)):
            continue
        if not os.path.isfile(cmake):
            breaches.append(f'app/features/{name}: no CMakeLists.txt declares what it uses')
            continue
        with open(cmake, encoding='utf-8') as f:
            declared = declarations(f.read())
        if declared is None:
            breaches.append(f'app/features/{name}/CMakeLists.txt: no olvarin_add_feature call')
            continue
        check_feature(src, name, declared, breaches)

    for path in source_files(src):
        rel = os.path.relpath(path, src)
        if not below_the_screens(rel):
            continue
        for number, _, target in includes(path):
            if target.startswith('QtWidgets/'):
                breaches.append(f'{rel}:{number}: a Qt Widgets header in a library that does not link Widgets')

    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
