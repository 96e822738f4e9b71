#!/usr/bin/env python3
"""Checks the direction of the #include lines under src/.

Rules:
  - layers point one way: platform <- core <- features <- app <- host;
  - no cycle between features (src/app/features/<name>/);
  - no Qt Widgets header under any domain/ or data/ folder;
  - a feature's domain/ and data/ include no presentation/ header (its own or another's) and no
    core/widgets header, so the logic below the screens stays free of widgets;
  - settings opens no other feature's page or settings tile: the application links them
    (app/settings_page_links.cpp), so settings does not depend on every feature it leads to;
  - nothing under platform/ is named after a file format: reading a file format is no binding
    to the operating system, and belongs in core;
  - core/widgets holds shared widgets only: a vault_ one belongs to features/vault/presentation.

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
    if parts[0] == 'host':
        return 'host', None, None
    if parts[0] == 'app':
        if len(parts) > 2 and parts[1] == 'features':
            part = parts[3] if len(parts) > 4 else None
            return 'features', parts[2], part
        if parts[1] == 'app':
            return 'app', None, None
        if parts[1] == 'core' or parts[1] == 'l10n':
            return 'core', None, 'widgets' if parts[1:3] == ['core', 'widgets'] else None
        return 'app', None, None   # the library's entry point beside the folders
    return None, None, None


RANK = {'platform': 0, 'core': 1, 'features': 2, 'app': 3, 'host': 4}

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
    for prefix in ('platform/', 'host/'):
        if name.startswith(prefix):
            return name
    if name.startswith('core/') or name.startswith('features/') or name.startswith('app/'):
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
                for number, line in enumerate(f, 1):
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
                                        'link it in app/settings_page_links.cpp')
                    if layer == 'features' and t_layer == 'features' and t_feature != feature:
                        feature_edges.setdefault(feature, {}).setdefault(t_feature, where)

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
