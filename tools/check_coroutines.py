#!/usr/bin/env python3
"""Refuses the two coroutine patterns that GCC 12 compiles wrongly, and nested event loops beside
coroutines (docs/coroutines.md).

1. `co_await` inside a braced initializer: `Item{co_await a(), b}`, `return {co_await a()}`.
   GCC 12 destroys the initializer's finished members twice when the frame resumes.
2. `co_await` on an awaiter made with braces: `co_await Awaiter{...}`. When the awaiter owns
   memory, GCC 12 destroys the temporary twice.
3. In the application (src/app), a nested event loop: `dialog->exec()`, `loop.exec()`, or a static
   getter of QFileDialog, QMessageBox, QInputDialog, QColorDialog or QFontDialog (each runs
   exec()). Coroutines suspended meanwhile resume inside it, under a caller that is not finished;
   a dialog is opened and awaited (core/widgets/awaited_dialog.h) instead. The application's own
   loop is started in src/host.

Usage: check_coroutines.py DIR... ; prints one line per finding and exits 1 when there is one.
"""

import re
import sys
from pathlib import Path

BLOCK_KEYWORDS = {"else", "do", "try", "mutable", "noexcept", "const", "override", "final", "volatile"}
INIT_KEYWORDS = {"return", "co_return", "co_yield"}
DECLARATION = re.compile(r"\b(class|struct|union|enum|namespace)\b")
BRACED_AWAITER = re.compile(r"\bco_await\s+(::)?[A-Za-z_][\w:]*\s*(<[^;{}()]*>)?\s*\{")
NESTED_EXEC = re.compile(r"(\.|->|::)\s*exec\s*\(\s*\)")
STATIC_DIALOG_GETTER = re.compile(
    r"\bQ(FileDialog|MessageBox|InputDialog|ColorDialog|FontDialog)\s*::\s*"
    r"(get[A-Z]\w*|information|warning|critical|question|about|aboutQt)\s*\(")


def blank_comments_and_literals(text):
    """Returns text of the same length and lines, comments and string/char literals blanked."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def previous_token(text, pos):
    j = pos - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    if j < 0:
        return "", j
    if text[j].isalnum() or text[j] == "_":
        k = j
        while k >= 0 and (text[k].isalnum() or text[k] == "_"):
            k -= 1
        return text[k + 1:j + 1], k
    return text[j], j - 1


def statement_start(text, pos):
    return max(text.rfind(";", 0, pos), text.rfind("{", 0, pos), text.rfind("}", 0, pos)) + 1


def brace_is_initializer(text, pos, enclosing):
    token, _ = previous_token(text, pos)
    statement = text[statement_start(text, pos):pos]
    if token in ("=", "(", ",") or token in INIT_KEYWORDS:
        return True
    if token == "{":
        return enclosing == "init"
    if token == ">":
        # std::vector<int>{...} builds a value; a lambda's "-> Task<T> {" opens its body.
        return "->" not in statement[statement.rfind(")") + 1:] if ")" in statement else "->" not in statement
    if re.fullmatch(r"[A-Za-z_]\w*", token or ""):
        if token in BLOCK_KEYWORDS or DECLARATION.search(statement) or statement.lstrip().startswith(("case ", "default")):
            return False
        return True
    return False


def in_application(path):
    """True for a file under src/app/ (the innermost src/ of the path, so a checkout's own folder
    names do not count)."""
    parts = path.resolve().parts
    sources = [i for i, part in enumerate(parts[:-2]) if part == "src"]
    return bool(sources) and parts[sources[-1] + 1] == "app"


def findings(path):
    original = path.read_text(encoding="utf-8", errors="replace")
    text = blank_comments_and_literals(original)
    problems = []

    def line_of(pos):
        return text.count("\n", 0, pos) + 1

    stack = []
    for match in re.finditer(r"[{}()\[\]]|\bco_await\b", text):
        token, pos = match.group(0), match.start()
        if token == "{":
            enclosing = stack[-1] if stack else "block"
            stack.append("init" if brace_is_initializer(text, pos, enclosing) else "block")
        elif token in "([":
            stack.append("paren")
        elif token in "})]":
            if stack:
                stack.pop()
        else:
            for kind in reversed(stack):
                if kind == "block":
                    break
                if kind == "init":
                    problems.append((line_of(pos), "co_await inside a braced initializer"))
                    break
    for match in BRACED_AWAITER.finditer(text):
        problems.append((line_of(match.start()), "co_await on an awaiter made with braces"))
    if in_application(path):
        for match in NESTED_EXEC.finditer(text):
            problems.append((line_of(match.start()), "exec() runs a nested event loop: open the dialog and await it"))
        for match in STATIC_DIALOG_GETTER.finditer(text):
            problems.append((line_of(match.start()), "a static dialog getter runs a nested event loop: "
                                                     "open the dialog and await it"))
    return sorted(problems)


def main(argv):
    roots = [Path(a) for a in argv[1:]] or [Path(__file__).resolve().parent.parent / d for d in ("src", "tests")]
    count = 0
    for root in roots:
        files = [root] if root.is_file() else sorted(p for p in root.rglob("*") if p.suffix in (".cpp", ".h"))
        for path in files:
            for line, what in findings(path):
                print(f"{path}:{line}: {what} (see docs/coroutines.md)")
                count += 1
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
