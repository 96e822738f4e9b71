#!/usr/bin/env python3
"""Runs check_coroutines.py on small snippets: the harmful forms are refused, the usual ones pass."""

import subprocess
import sys
import tempfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parent

# (snippet, True when the checker must refuse it[, folder of the file: the nested event loops are
# refused in the application only, unexplained reference parameters in the product only]). A
# snippet may carry the header of the same name after HEADER.
APP = "src/app/features/x"
HEADER = "\n--- header ---\n"
CASES = [
    ("QCoro::Task<Pair> f() { co_return Pair{co_await a(), 1}; }", True),
    ("QCoro::Task<Pair> f() { co_return {co_await a(), 1}; }", True),
    ("QCoro::Task<void> f() { Pair p{1, co_await a()}; }", True),
    ("QCoro::Task<void> f() { auto p = Pair{.x = co_await a()}; }", True),
    ("QCoro::Task<void> f() { use(Outer{Inner{co_await a()}}); }", True),
    ("QCoro::Task<void> f() { co_await Awaiter{dialog}; }", True),
    ("QCoro::Task<void> f() { co_await ns::Awaiter<int>{dialog}; }", True),
    ("QCoro::Task<void> f() { const auto x = co_await a(); Pair p{x, 1}; }", False),
    ("QCoro::Task<void> f() { if (x) { co_await a(); } else { co_await b(); } }", False),
    ("QCoro::Task<void> f() { for (int i : v) { co_await a(i); } }", False),
    ("QCoro::Task<void> f() { try { co_await a(); } catch (...) { } }", False),
    ("struct S { QCoro::Task<void> f() { co_await a(); } };", False),
    ("auto g = Holder{[]() -> QCoro::Task<void> { co_await a(); }};", False),
    ("QCoro::Task<void> f() { auto t = [&] { return 1; }; co_await a(); }", False),
    ("QCoro::Task<void> f() { switch (x) { case 1: { co_await a(); break; } } }", False),
    ("QCoro::Task<void> f() { Awaiter awaiter{dialog}; co_await awaiter; }", False),
    ("// Pair{co_await a()} in a comment\nQCoro::Task<void> f() { log(\"{co_await}\"); }", False),
    ("void f(QDialog *dialog) { if (dialog->exec() == QDialog::Accepted) go(); }", True, APP),
    ("void f() { InviteDialog dialog(this); dialog.exec(); }", True, APP),
    ("void f() { QEventLoop loop; loop . exec ( ); }", True, APP),
    ("int f() { return QDialog::exec(); }", True, APP),
    ("void f() { const QString p = QFileDialog::getOpenFileName(nullptr); }", True, APP),
    ("void f() { QFileDialog::getSaveFileName(w, t, n, QStringLiteral(\"*.db\")); }", True, APP),
    ("void f() { QMessageBox::warning(w, t, m); }", True, APP),
    ("void f() { bool ok; QInputDialog::getText(w, t, l, QLineEdit::Normal, s, &ok); }", True, APP),
    ("void f() { QColorDialog::getColor(c, w); }", True, APP),
    ("int main(int c, char **v) { QApplication app(c, v); return app.exec(); }", False, "src/host"),
    ("void f() { QFileDialog::getOpenFileName(nullptr); }", False, "tests/app"),
    ("void f(sqlite3 *db) { exec(db, \"PRAGMA x\"); sqlite3_exec(db, s, nullptr, nullptr, nullptr); }", False, APP),
    ("void f() { menu->exec(QCursor::pos()); }", False, APP),
    ("void f() { auto *box = new QMessageBox(QMessageBox::Critical, t, m, QMessageBox::Close, w); box->open(); }",
     False, APP),
    ("// a dialog->exec() in a comment\nvoid f() { log(\"QFileDialog::getOpenFileName(\"); }", False, APP),
    ("QCoro::Task<void> f() { QCoro::Task<int> a = awaitDialog(dialog); co_await a; }", False, APP),
    ("QCoro::Task<void> save(const QString &name) { co_await later(); store(name); }", True, APP),
    ("// Saves the name.\nQCoro::Task<void> save(const QString &name) { co_await later(); store(name); }", True, APP),
    ("auto t = [](Service &service) -> QCoro::Task<> { co_await service.run(); };", True, APP),
    ("auto f(const P &provider) -> QCoro::Task<int> { co_return co_await read(provider); }", True, APP),
    ("QCoro::Task<void> save(QString &&name) { co_await later(); store(name); }", True, "src/platform/x"),
    ("// The page owns `store` and outlives the task.\nQCoro::Task<void> save(Store &store) { co_await store.put(); }",
     False, APP),
    ("// `service` is read only before the first wait.\n"
     "auto t = [](Service &service) -> QCoro::Task<> { co_await service.run(); };", False, APP),
    ("// Every `crypto` here is the vault's, which outlives the task.\nclass Db {};\n"
     "QCoro::Task<int> a(const Crypto &crypto) { co_return co_await r(crypto); }\n"
     "QCoro::Task<int> b(const Crypto &crypto) { co_return co_await w(crypto); }", False, APP),
    ("QCoro::Task<void> Page::save(Store &store) { co_await store.put(); }" + HEADER
     + "class Page {\n    // `store` is the page's own, which outlives the task.\n    QCoro::Task<void> save(Store &store);\n};",
     False, APP),
    ("QCoro::Task<void> Page::save(Store &store) { co_await store.put(); }" + HEADER
     + "class Page {\n    // Saves.\n    QCoro::Task<void> save(Store &store);\n};", True, APP),
    ("QCoro::Task<std::optional<HttpResponse>> onError(HttpException error, HttpClient &) { co_return {}; }", False, APP),
    ("QCoro::Task<void> f(std::function<void(const QString &)> done, QString name) { co_await a(); done(name); }",
     False, APP),
    ("QCoro::Task<void> save(const QString &name) { return store(name); }", False, APP),
    ("QCoro::Task<void> run(Service &service) { co_await service.run(); }", False, "tests/app"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for number, (snippet, harmful, *folder) in enumerate(CASES):
            directory = Path(tmp).joinpath(*(folder[0].split("/") if folder else []))
            directory.mkdir(parents=True, exist_ok=True)
            path = directory / f"case_{number}.cpp"
            source, _, header = snippet.partition(HEADER)
            path.write_text(source + "\n", encoding="utf-8")
            if header:
                path.with_suffix(".h").write_text(header + "\n", encoding="utf-8")
            result = subprocess.run([sys.executable, str(TOOLS / "check_coroutines.py"), str(path.relative_to(tmp))],
                                    capture_output=True, text=True, cwd=tmp)
            ok = result.returncode == (1 if harmful else 0)
            print(("PASS " if ok else "FAIL ") + ("refused: " if harmful else "accepted: ") + snippet.replace("\n", " "))
            failures += 0 if ok else 1
    failures += checkout_in_a_folder_named_src()
    print(f"{len(CASES) + len(CHECKOUT_CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


# A checkout cloned into a folder named src, checked as the build checks it (its src and tests
# folders by their absolute paths): each file is judged by the folder it was found under, never by
# the folders around the checkout. (folder under the checkout, True when refused)
CHECKOUT_CASES = [("tests/app", False), ("src/app/features/x", True)]


def checkout_in_a_folder_named_src():
    failures = 0
    snippet = "QCoro::Task<void> run(Service &service) { co_await service.run(); }"
    for folder, harmful in CHECKOUT_CASES:
        with tempfile.TemporaryDirectory() as tmp:
            checkout = Path(tmp) / "src"
            path = checkout.joinpath(*folder.split("/")) / "case.cpp"
            path.parent.mkdir(parents=True)
            path.write_text(snippet + "\n", encoding="utf-8")
            (checkout / "src").mkdir(exist_ok=True)
            (checkout / "tests").mkdir(exist_ok=True)
            result = subprocess.run([sys.executable, str(TOOLS / "check_coroutines.py"), str(checkout / "src"),
                                     str(checkout / "tests")], capture_output=True, text=True)
        ok = result.returncode == (1 if harmful else 0)
        print(("PASS " if ok else "FAIL ") + ("refused" if harmful else "accepted")
              + f" in a checkout named src: {folder}")
        failures += 0 if ok else 1
    return failures


if __name__ == "__main__":
    sys.exit(main())
