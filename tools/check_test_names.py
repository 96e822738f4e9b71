#!/usr/bin/env python3
"""A program's test files compile together in batches in CI (one-off build), where every file's
anonymous namespace is one and the same: two files of one program that define a helper of one
name then clash, or worse, one file's call silently picks the other's overload. This lists the
names two test files of one program both define at the top of their anonymous namespace."""
import pathlib
import re
import sys

DECLARATION = [
    re.compile(r'^(?:template\s*<.*>\s*)?(?:struct|class|enum(?: class)?)\s+(\w+)\b(?!.*;\s*$)'),
    re.compile(r'^using\s+(\w+)\s*='),
    # a variable or constant: type words, then the name, then = { or (
    re.compile(r'^(?:static\s+|inline\s+|constexpr\s+|const\s+)*[\w:<>,\s]+?[\s*&]+(\w+)\s*(?:=|\{|\(\s*[\w"\'{(-])(?!.*\)\s*(?:const\s*)?$)'),
    # a function: a return type, then the name and its parameters
    re.compile(r'^(?:template\s*<.*>\s*)?(?:static\s+|inline\s+|constexpr\s+)*[\w:<>,\s]+?[\s*&]+(\w+)\s*\((?:[^;]*)$'),
]
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'operator'}


def program_of(relative: pathlib.PurePosixPath) -> str:
    parts = relative.parts[:-1]
    if parts[:1] == ('host',):
        return str(relative)  # a program of its own
    for prefix in (('app', 'features'), ('app', 'core')):
        if parts[:2] == prefix and len(parts) > 2:
            return '/'.join(parts[:3])
    if parts[:1] in (('platform',), ('foundation',)) and len(parts) > 1:
        return '/'.join(parts[:2])
    return '/'.join(parts)


def top_names(text: str) -> set:
    """The names declared at the first level of the file's anonymous namespaces, and its
    file-scope statics."""
    names = set()
    depth = 0
    anonymous_depths = []
    template_line = False
    for raw in text.splitlines():
        # Braces inside texts and characters do not count.
        line = re.sub(r'R"\((.*?)\)"|"(\\.|[^"\\])*"|\'(\\.|[^\'\\])+\'', '""', raw)
        line = re.sub(r'//.*', '', line).rstrip()
        stripped = line.strip()
        at_top = anonymous_depths and depth == anonymous_depths[-1]
        file_static = depth == 0 and stripped.startswith('static ')
        if (at_top or file_static) and line and not line[0].isspace():
            for pattern in DECLARATION:
                match = pattern.match(stripped)
                if match and match.group(1) not in KEYWORDS:
                    names.add(match.group(1))
                    break
        if re.match(r'^namespace\s*\{', stripped):
            anonymous_depths.append(depth + 1)
        depth += line.count('{') - line.count('}')
        while anonymous_depths and depth < anonymous_depths[-1]:
            anonymous_depths.pop()
    return names


def main() -> int:
    tests = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'tests')
    by_program = {}
    for path in sorted(tests.rglob('tst_*.cpp')):
        relative = pathlib.PurePosixPath(path.relative_to(tests).as_posix())
        text = path.read_text(encoding='utf-8')
        if not re.search(r'^OLVARIN_TEST(_GUILESS|_APPLESS)?\(', text, re.M):
            continue  # a program of its own
        by_program.setdefault(program_of(relative), []).append((relative, top_names(text)))
    clashes = []
    for program, files in sorted(by_program.items()):
        seen = {}
        for relative, names in files:
            for name in sorted(names):
                if name in seen:
                    clashes.append(f'tests/{relative}: "{name}" is also defined in tests/{seen[name]} '
                                   f'(one program): give one a name of its own, or share one helper')
                else:
                    seen[name] = relative
    for clash in clashes:
        print(clash)
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
