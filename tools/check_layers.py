#!/usr/bin/env python3
"""Checks the direction of the #include lines under src/.

Rules:
  - layers point one way: foundation, platform <- core <- features <- shell <- host;
  - no cycle between features (src/app/features/<name>/);
  - no Qt Widgets header under any domain/ or data/ folder;
  - a feature's domain/ and data/ include no presentation/ header (its own or another's) and no
    core/widgets header, so the logic below the screens stays free of widgets;
  - settings opens no other feature's page or settings tile: the application links them
    (shell/default_settings_page_links.cpp), so that settings does not depend on every feature
    it leads to;
  - a feature's wiring piece (features/<name>/.../<piece>_wiring.h) is included only by the shell
    and by its own .cpp: the application installs every piece once, in shell/feature_wiring.cpp,
    so that one list shows every seam and no seam is filled twice;
  - nothing under platform/ is named after a file format: reading a file format is no binding
    to the operating system, and belongs in core;
  - core/widgets holds shared widgets only: a vault_ one belongs to features/vault/presentation;
  - a .cpp defines nothing that a header of another layer or another feature declares, and a
    presentation/ file nothing that its feature's data/ or domain/ declares: such a body is found
    only at link time, so the dependency it makes is invisible in the include lines. A higher
    layer supplies an implementation by overriding the lower one's provider (shell/feature_wiring.cpp);
    the definitions count as edges between features in the cycle check.

Usage: check_layers.py [--src DIR] [--widgets-include DIR...]
Exits 1 and lists every breach when a rule is broken.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Used when the QtWidgets include folder is not given; the headers below domain/ and data/ folders
# would most likely reach for.
KNOWN_WIDGETS = {
    'QApplication', 'QWidget', 'QDialog', 'QFileDialog', 'QMessageBox', 'QLabel', 'QMenu',
    'QSystemTrayIcon', 'QAction', 'QLayout', 'QHBoxLayout', 'QVBoxLayout', 'QGridLayout',
    'QScrollArea', 'QStyle', 'QLineEdit', 'QPushButton', 'QAbstractButton', 'QToolButton',
    'QListView', 'QTreeView', 'QStackedWidget', 'QMainWindow', 'QInputDialog', 'QFrame',
}


def layer_of(path):
    """(layer, feature, part) of a path relative to src/."""
    parts = path.split('/')
    if parts[0] == 'platform':
        return 'platform', None, None
    if parts[0] == 'foundation':
        return 'foundation', None, None
    if parts[0] == 'host':
        return 'host', None, None
    if parts[0] == 'app':
        if len(parts) > 2 and parts[1] == 'features':
            part = parts[3] if len(parts) > 4 else None
            return 'features', parts[2], part
        if parts[1] == 'shell':
            return 'shell', None, None
        if parts[1] == 'core' or parts[1] == 'l10n':
            return 'core', None, 'widgets' if parts[1:3] == ['core', 'widgets'] else None
        return 'shell', None, None   # anything else under app/ belongs to the application
    return None, None, None


# The foundation (provider container, coroutine helpers, worker threads) and the layers over the
# operating system sit side by side at the bottom: each uses the other.
RANK = {'foundation': 0, 'platform': 0, 'core': 1, 'features': 2, 'shell': 3, 'host': 4}

# Path parts under platform/ that name a file format.
FILE_FORMATS = ('keepass', 'kdbx', 'openpgp', 'pgp', 'csv')


def is_linked_screen(path):
    """A page or settings tile that the settings page reaches through its links."""
    return path.endswith('_page.h') or path.endswith('_settings_tile.h')


def path_breaches(rel):
    """Breaches that the place of a file makes, whatever it includes."""
    parts = rel.split('/')
    stem = parts[-1].split('.')[0]
    if parts[0] == 'platform' and any(f in part for part in parts[1:-1] + [stem] for f in FILE_FORMATS):
        return [f'{rel}: a file format under platform/; its reader belongs in core']
    if parts[:3] == ['app', 'core', 'widgets'] and stem.startswith('vault_'):
        return [f'{rel}: a vault widget under core/widgets; it belongs in features/vault/presentation']
    return []


def target_path(name):
    """The src/-relative path an include names, or None when outside src/ (Qt, std, ...)."""
    if name.startswith('l10n/'):
        return 'app/' + name     # the generated catalogue, part of core
    for prefix in ('platform/', 'foundation/', 'host/'):
        if name.startswith(prefix):
            return name
    if name.startswith('core/') or name.startswith('features/') or name.startswith('shell/'):
        return 'app/' + name
    return None


def find_cycles(graph):
    """Strongly connected components with more than one feature (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


# C++ read just well enough to tell what a file declares and defines at namespace scope.
TOKEN = re.compile(r"""
    (?P<skip>//[^\n]*|/\*.*?\*/|^[ \t]*\#(?:\\\n|[^\n])*|\s+)
  | (?P<str>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|[uUL])?"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<tok>::|[A-Za-z_]\w*|\d[\w.']*|.)
""", re.S | re.M | re.X)
OPEN, CLOSE = '([{', ')]}'
# Words before a parenthesis that name no function.
NOT_FUNCTIONS = {'if', 'for', 'while', 'switch', 'return', 'sizeof', 'decltype', 'alignof', 'static_assert',
                 'noexcept', 'alignas', 'void', 'bool', 'char', 'int', 'long', 'short', 'unsigned', 'signed',
                 'float', 'double', 'auto', 'const', 'operator'}


def tokens_of(text):
    return [m.group('tok') or '""' for m in TOKEN.finditer(text) if not m.group('skip')]


def function_name(statement):
    """The name, qualified as written, of the function a namespace-scope statement declares or defines."""
    if not statement or statement[0] in ('using', 'typedef', 'namespace', 'enum', 'template', 'friend', ',', ':'):
        return None
    depth = angle = 0
    for i, tok in enumerate(statement):
        if depth == 0 and tok == '<' and i > 0 and re.match(r'\w', statement[i - 1]) and statement[i - 1] != 'operator':
            angle += 1
        elif depth == 0 and tok == '>' and angle:
            angle -= 1
        elif tok == '=' and depth == 0 and angle == 0:
            return None
        elif tok == '(' and depth == 0 and angle == 0:
            j = i - 1
            if j < 0 or not re.match(r'[A-Za-z_]', statement[j]) or statement[j] in NOT_FUNCTIONS:
                return None
            name = [statement[j]]
            if j > 0 and statement[j - 1] == '~':
                name[0] = '~' + name[0]
                j -= 1
            while j >= 2 and statement[j - 1] == '::' and re.match(r'[A-Za-z_]', statement[j - 2]):
                name.insert(0, statement[j - 2])
                j -= 2
            if j == 0 and len(name) == 1:
                return None   # "NAME(...)" with no type before it: a macro
            return '::'.join(name)
        if tok in OPEN:
            depth += 1
        elif tok in CLOSE:
            depth -= 1
    return None


def variable_name(statement):
    """The name a namespace-scope statement without parentheses gives a variable, else None."""
    if (len(statement) < 2 or '(' in statement or statement[0] in ('using', 'typedef', 'namespace', 'enum',
                                                                    'template', 'friend', 'class', 'struct',
                                                                    'union', 'static', 'inline', 'constexpr')
            or not re.match(r'[A-Za-z_]', statement[-1])):
        return None
    return statement[-1]


def scan(text):
    """What a file has at namespace scope: (classes with a body, functions declared, functions defined)."""
    classes, declared, defined = set(), set(), set()
    scopes = []          # per open brace: 'ns' for a named namespace, else what it opens
    statement = []
    for tok in tokens_of(text):
        at_namespace = all(s == 'ns' for s in scopes)
        if tok == '{':
            kind = 'block'
            if statement[:1] == ['namespace']:
                kind = 'ns' if len(statement) > 1 else 'anonymous'
            elif statement[:2] == ['extern', '""']:
                kind = 'ns'
            elif statement[:1] in (['class'], ['struct'], ['union']) and '(' not in statement and '=' not in statement:
                kind = 'class'
                if at_namespace and len(statement) > 1:
                    classes.add(statement[1])
            elif at_namespace and (name := function_name(statement)):
                defined.add(name)
            elif at_namespace and (name := variable_name(statement)):
                defined.add(name)
            scopes.append(kind)
            statement = []
        elif tok == '}':
            if scopes:
                scopes.pop()
            statement = []
        elif tok == ';':
            if at_namespace and statement[:1] == ['extern'] and (name := variable_name(statement)):
                declared.add(name)
            elif at_namespace and statement[:1] not in (['inline'], ['static'], ['constexpr']):
                if name := function_name(statement):
                    declared.add(name)
                elif '=' in statement and (name := variable_name(statement[:statement.index('=')])):
                    defined.add(name)
            statement = []
        else:
            statement.append(tok)
    return classes, declared, defined


def owners(name, headers):
    """The headers among `headers` ({path: (classes, declared)}) that declare a defined name."""
    parts = name.split('::')
    if len(parts) == 1:
        return [h for h, (_, declared) in headers.items() if name in declared]
    for scope in reversed(parts[:-1]):
        found = [h for h, (classes, _) in headers.items() if scope in classes]
        if found:
            return found
    return []


def reachable(rel, included):
    """The headers a file includes, directly or through other headers."""
    seen, todo = set(), list(included.get(rel, ()))
    while todo:
        header = todo.pop()
        if header not in seen:
            seen.add(header)
            todo.extend(included.get(header, ()))
    return seen


def definition_breach(rel, header):
    """Why the .cpp at rel may not define what header declares, or None."""
    layer, feature, part = layer_of(rel)
    h_layer, h_feature, h_part = layer_of(header)
    if h_layer != layer:
        return f'defines what the {h_layer} layer declares in {header}'
    if layer == 'features' and h_feature != feature:
        return f'defines what the feature {h_feature} declares in {header}'
    if layer == 'features' and part == 'presentation' and h_part in ('domain', 'data'):
        return f'a screen file defines what {h_part}/ declares in {header}'
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--src', default=os.path.join(os.path.dirname(__file__), '..', 'src'))
    parser.add_argument('--widgets-include', nargs='*', default=[],
                        help="Qt's include folders; the one named QtWidgets lists the Widgets headers")
    args = parser.parse_args()

    widgets = set(KNOWN_WIDGETS)
    for folder in args.widgets_include:
        if os.path.basename(os.path.normpath(folder)) == 'QtWidgets' and os.path.isdir(folder):
            widgets |= {n for n in os.listdir(folder) if n.startswith('Q') and '.' not in n}

    breaches = []
    scanned = {}         # src/-relative path -> (classes, declared, defined)
    included = {}        # file -> the src/ headers it includes
    feature_edges = {}   # feature -> {feature: first include line that makes the edge}
    src = os.path.abspath(args.src)
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(('.h', '.cpp')):
                continue
            full = os.path.join(root, file)
            rel = os.path.relpath(full, src).replace(os.sep, '/')
            layer, feature, part = layer_of(rel)
            if layer is None:
                continue
            breaches.extend(path_breaches(rel))
            with open(full, encoding='utf-8') as f:
                text = f.read()
            scanned[rel] = scan(text)
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                where = f'{rel}:{number}: {name}'
                if part in ('domain', 'data'):
                    base = name.split('/')[-1]
                    if name.startswith('QtWidgets/') or (bracket == '<' and base in widgets):
                        breaches.append(f'{where}: Qt Widgets header under {part}/')
                target = target_path(name) if bracket == '"' else None
                if target is None:
                    continue
                included.setdefault(rel, []).append(target)
                t_layer, t_feature, t_part = layer_of(target)
                if t_layer is None:
                    continue
                if RANK[t_layer] > RANK[layer]:
                    breaches.append(f'{where}: {layer} includes the higher layer {t_layer}')
                if part in ('domain', 'data'):
                    if t_layer == 'features' and t_part == 'presentation':
                        breaches.append(f'{where}: {part}/ includes a presentation header')
                    if t_layer == 'core' and t_part == 'widgets':
                        breaches.append(f'{where}: {part}/ includes a core widget')
                if (feature == 'settings' and t_layer == 'features' and t_feature != feature
                        and is_linked_screen(target)):
                    breaches.append(f'{where}: settings opens another feature\'s screen; '
                                    'link it in shell/default_settings_page_links.cpp')
                if (t_layer == 'features' and target.endswith('_wiring.h') and layer != 'shell'
                        and rel != target[:-len('.h')] + '.cpp'):
                    breaches.append(f'{where}: a wiring piece installed outside shell/feature_wiring.cpp')
                if layer == 'features' and t_layer == 'features' and t_feature != feature:
                    feature_edges.setdefault(feature, {}).setdefault(t_feature, where)

    # A definition is an edge too, hidden from the include lines: the feature that declares a
    # function needs the one that defines it to link.
    for rel in sorted(r for r in scanned if r.endswith('.cpp')):
        headers = {h: scanned[h][:2] for h in reachable(rel, included) if h in scanned}
        layer, feature, _ = layer_of(rel)
        for name in sorted(scanned[rel][2]):
            found = owners(name, headers)
            if not found or any(definition_breach(rel, h) is None for h in found):
                continue
            breaches.append(f'{rel}: {name} {definition_breach(rel, found[0])}')
            h_layer, h_feature, _ = layer_of(found[0])
            if layer == 'features' and h_layer == 'features' and h_feature != feature:
                feature_edges.setdefault(h_feature, {}).setdefault(feature, f'{rel}: defines {name}')

    for cycle in find_cycles({k: set(v) for k, v in feature_edges.items()}):
        lines = [feature_edges[a][b] for a in cycle for b in cycle if b in feature_edges.get(a, {})]
        breaches.append('feature cycle ' + ' <-> '.join(cycle) + ':\n    ' + '\n    '.join(lines))

    for breach in breaches:
        print(breach)
    if breaches:
        print(f'{len(breaches)} layer rule(s) broken', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
