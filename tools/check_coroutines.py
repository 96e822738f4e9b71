#!/usr/bin/env python3
"""Refuses the two coroutine patterns that GCC 12 compiles wrongly, and nested event loops beside
coroutines (docs/coroutines.md).

1. `co_await` inside a braced initializer: `Item{co_await a(), b}`, `return {co_await a()}`.
   GCC 12 destroys the initializer's finished members twice when the frame resumes.
2. `co_await` on an awaiter made with braces: `co_await Awaiter{...}`. When the awaiter owns
   memory, GCC 12 destroys the temporary twice.
3. In the product (src), a coroutine's reference parameter without a comment saying why the
   object behind it outlives the task, or that the coroutine reads it only before the first wait
   (a task starts at once, so that read happens while the caller's argument lives): those words
   ("outlive", "only before the first wait") in the comment above the definition or
   above a declaration (in the file or in the header of the same name), or in a comment of either
   file that names the parameter in backquotes, which may speak for several coroutines of a class.
   The caller may start the task in one expression and await it later, after a temporary argument
   is gone. A parameter without a name is never read.
4. In the application (src/app), a nested event loop: `dialog->exec()`, `loop.exec()`, or a static
   getter of QFileDialog, QMessageBox, QInputDialog, QColorDialog or QFontDialog (each runs
   exec()). Coroutines suspended meanwhile resume inside it, under a caller that is not finished;
   a dialog is opened and awaited (core/widgets/awaited_dialog.h) instead. The application's own
   loop is started in src/host.

Usage: check_coroutines.py DIR... ; judges a folder's files by the folder's own name and the
path below it (`src/app/...` is the application, `tests/...` is not), wherever the folder lies, and
a file given alone by its path as written. Prints one line per finding and exits 1 when there is one.
"""

import re
import sys
from pathlib import Path

BLOCK_KEYWORDS = {"else", "do", "try", "mutable", "noexcept", "const", "override", "final", "volatile"}
INIT_KEYWORDS = {"return", "co_return", "co_yield"}
DECLARATION = re.compile(r"\b(class|struct|union|enum|namespace)\b")
BRACED_AWAITER = re.compile(r"\bco_await\s+(::)?[A-Za-z_][\w:]*\s*(<[^;{}()]*>)?\s*\{")
NESTED_EXEC = re.compile(r"(\.|->|::)\s*exec\s*\(\s*\)")
TASK_FUNCTION = re.compile(r"\bQCoro::Task\s*<[^;{}]*?>\s+([A-Za-z_][\w:]*)\s*\(")
TASK_LAMBDA = re.compile(r"\)\s*(mutable\s*)?->\s*QCoro::Task\b")
COROUTINE_KEYWORD = re.compile(r"\bco_(await|return|yield)\b")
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


def matching(text, pos, opening, closing, step):
    """Position just past the bracket that closes the one at pos (step 1) or opens it (step -1)."""
    depth, i = 0, pos
    while 0 <= i < len(text):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + step
        i += step
    return i


def top_level_parts(parameters):
    parts, depth, current = [], 0, ""
    for c in parameters:
        depth += 1 if c in "<([{" else -1 if c in ">)]}" else 0
        if c == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += c
    return parts + [current] if current.strip() else parts


def reference_names(parameters):
    """The named parameters that are references (`T &x`, `const T &x`, `T &&x`)."""
    names = []
    for part in top_level_parts(parameters):
        declarator = part.split("=")[0]
        depth, reference = 0, False
        for c in declarator:
            depth += 1 if c in "<([{" else -1 if c in ">)]}" else 0
            reference = reference or (c == "&" and depth == 0)
        name = re.search(r"&\s*([A-Za-z_]\w*)\s*$", declarator)
        if reference and name:
            names.append(name.group(1))
    return names


def comment_above(original, line):
    """The // comment lines right above the 1-based line."""
    lines = original.split("\n")
    above = []
    i = line - 2
    while i >= 0 and lines[i].strip().startswith("//"):
        above.append(lines[i])
        i -= 1
    return "\n".join(reversed(above))


def says_outlives(comment):
    return re.search(r"outlive|only before the first wait", comment, re.IGNORECASE) is not None


def coroutine_signatures(text):
    """(start of the signature, function name or None for a lambda, parameters, body) of every
    function or lambda that returns a QCoro::Task and is a coroutine."""
    for match in TASK_FUNCTION.finditer(text):
        close = matching(text, match.end() - 1, "(", ")", 1)
        body = re.match(r"[^;{]*\{", text[close:])
        if body:
            opening = close + body.end() - 1
            yield match.start(), match.group(1), text[match.end():close - 1], text[opening:matching(text, opening, "{", "}", 1)]
    for match in TASK_LAMBDA.finditer(text):
        opening_paren = matching(text, match.start(), ")", "(", -1) + 1
        body = re.match(r"[^;{]*\{", text[match.end():])
        if not body:
            continue
        opening = match.end() + body.end() - 1
        parameters, statements = text[opening_paren + 1:match.start()], text[opening:matching(text, opening, "{", "}", 1)]
        before = text[:opening_paren].rstrip()
        if before.endswith("]"):
            yield matching(text, len(before) - 1, "]", "[", -1) + 1, None, parameters, statements
        elif (named := re.search(r"([A-Za-z_][\w:]*)$", before)):
            # A function with a trailing return type.
            yield text.rfind("\n", 0, named.start()) + 1, named.group(1), parameters, statements


def declaration_comments(original, text, name):
    """The comments above every declaration of `name` (the last part of a qualified name) in a text."""
    short = name.split("::")[-1]
    return [comment_above(original, text.count("\n", 0, m.start()) + 1)
            for m in re.finditer(r"\b" + re.escape(short) + r"\s*\(", text)]


def file_comments(original):
    """The blocks of consecutive // comment lines."""
    blocks, current = [], []
    for line in original.split("\n") + [""]:
        if line.strip().startswith("//"):
            current.append(line)
        elif current:
            blocks.append("\n".join(current))
            current = []
    return blocks


def unexplained_references(path, original, text):
    header = path.with_suffix(".h")
    header_texts = None
    if path.suffix == ".cpp" and header.exists():
        header_original = header.read_text(encoding="utf-8", errors="replace")
        header_texts = (header_original, blank_comments_and_literals(header_original))
    shared = [c for c in file_comments(original) + (file_comments(header_texts[0]) if header_texts else [])
              if says_outlives(c)]
    problems = []
    for start, name, parameters, body in coroutine_signatures(text):
        references = reference_names(parameters)
        if not references or not COROUTINE_KEYWORD.search(body):
            continue
        line = text.count("\n", 0, start) + 1
        signature_end = text.count("\n", 0, start + len(parameters)) + 1
        comments = [comment_above(original, line)]
        comments += [l for l in original.split("\n")[line - 1:signature_end + 1] if "//" in l]
        if name and header_texts:
            comments += declaration_comments(*header_texts, name)
        if name:
            comments += declaration_comments(original, text, name)
        if any(says_outlives(c) for c in comments):
            continue
        references = [r for r in references if not any(f"`{r}`" in c for c in shared)]
        if references:
            problems.append((line, "a coroutine takes " + ", ".join(f"`{r}`" for r in references)
                             + " by reference without a comment saying why that is safe"))
    return problems


def source_folder(judged):
    """The folder under src/ when `judged` (a path as check_coroutines judges it: see main) starts
    with src/, or None outside the product. Only the part below the folder given counts, so the
    folders a checkout lies in never do."""
    parts = judged.parts
    return parts[1] if len(parts) > 2 and parts[0] == "src" else None


def in_product(judged):
    return source_folder(judged) is not None


def in_application(judged):
    return source_folder(judged) == "app"


def findings(path, judged):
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
    if in_product(judged):
        problems += unexplained_references(path, original, text)
    if in_application(judged):
        for match in NESTED_EXEC.finditer(text):
            problems.append((line_of(match.start()), "exec() runs a nested event loop: open the dialog and await it"))
        for match in STATIC_DIALOG_GETTER.finditer(text):
            problems.append((line_of(match.start()), "a static dialog getter runs a nested event loop: "
                                                     "open the dialog and await it"))
    return sorted(problems)


def judged_files(root):
    """The files under `root` with the path each is judged by: a folder's files by the folder's
    own name and the path below it (src/app/..., tests/app/...), a file by the path as given."""
    if root.is_file():
        return [(root, root)]
    return [(p, Path(root.resolve().name) / p.relative_to(root))
            for p in sorted(root.rglob("*")) if p.suffix in (".cpp", ".h")]


def main(argv):
    roots = [Path(a) for a in argv[1:]] or [Path(__file__).resolve().parent.parent / d for d in ("src", "tests")]
    count = 0
    for root in roots:
        for path, judged in judged_files(root):
            for line, what in findings(path, judged):
                print(f"{path}:{line}: {what} (see docs/coroutines.md)")
                count += 1
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
