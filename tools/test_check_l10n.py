#!/usr/bin/env python3
"""Runs check_l10n.py on the catalogue and on copies with one planted fault each."""

import json
import shutil
import subprocess
import sys
import tempfile
from collections import OrderedDict
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
CATALOGUE = TOOLS.parent / "src/app/l10n"

# (language, message, text to plant, words the checker must print), or None for the catalogue as it is.
CASES = [
    None,
    ("fr", "profileDeleteTitle", "Supprimer le profil ?", "narrow no-break space"),
    ("fr", "profileDeleteTitle", "Supprimer le profil?", "narrow no-break space"),
    ("fr", "csvImportErrorFormat", "CSV invalide : {1}", "no-break space (U+00A0) before a colon"),
    ("fr", "trashDeleteForeverConfirm", "Cette opération supprimera définitivement \"{1}\". Cette action est irréversible.",
     "« » around a quoted placeholder"),
    ("es", "loginWithPasskey", "Iniciar sesión con llave de acceso", "passkey"),
    ("pt", "serverUrlInvalid", "URL inválido", "URL is feminine"),
    ("it", "autoFillPermissionMessage", "Concedi a Olvarin il permesso con un tocco.", "desktop word"),
    ("en", "vaultSelectItem", "Select one item", "fixed text changed"),
    ("de", "deviceWipeFailedMessage", "Versuche es erneut oder entferne die Daten von Hand.", "not \"du\""),
    ("de", "exportWarningTitle", "Prüfe deine Einstellungen.", "not \"du\""),
    ("es", "loginErrorCertificate", "Compruebe la huella fijada.", "not \"usted\""),
    ("es", "resetConfirmMessageLocalVault", "Se borrará la bóveda local.", "keeps \"vault\""),
    ("it", "resetConfirmMessageLocalVault", "Verrà eliminata la cassaforte locale.", "keeps \"vault\""),
    ("it", "secretsTokenMissing", "Il nuovo account è stato eliminato di nuovo. Riprova.", "second deletion"),
    ("pt", "passwordGeneratorUse", "Usar senha", "palavra-passe"),
    ("pt", "exportWarningTitle", "Não foi possível descriptografar", "desencriptar"),
    ("fr", "csvImportProgress", "Importation de l\u2019élément {1} sur {2}", "straight apostrophes"),
    ("fr", "loginErrorCertificate", "Vérifiez les réglages du serveur.", "\"Paramètres\""),
    ("en", "secretsTokenMissing", "The new account was deleted again. Please try again.", "second deletion"),
]


def run(case):
    with tempfile.TemporaryDirectory() as tmp:
        for f in CATALOGUE.glob("app_*.json"):
            shutil.copy(f, tmp)
        if case:
            lang, name, text, _ = case
            path = Path(tmp) / f"app_{lang}.json"
            data = json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=OrderedDict)
            if isinstance(data[name], dict):
                data[name]["text"] = text
            else:
                data[name] = text
            path.write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")
        return subprocess.run([sys.executable, str(TOOLS / "check_l10n.py"), tmp], capture_output=True, text=True)


# A source with one literal text shown and every kind of literal the check lets through.
PLANTED_SOURCE = """
void Page::render(const AppLocalizations &l)
{
    m_bar->addAction(QStringLiteral("refresh"), QStringLiteral("refreshButton"));
    m_ok->setText(QStringLiteral("OK"));
    m_length->setText(QStringLiteral("<b>%1</b>").arg(l.count()));
    m_chip->setText(QStringLiteral("A–Z"));
    m_url->setPlaceholderText(QStringLiteral("https://example.com"));
    // m_title->setText(QStringLiteral("Old title"));
    SmallDialogs::confirm(this, l.title(), QString(), [] { launchReported(work(), QStringLiteral("log line")); });
    m_generate->setToolTip(
        QStringLiteral("Genera password"));
}
"""


def run_sources():
    with tempfile.TemporaryDirectory() as tmp:
        (Path(tmp) / "src").mkdir()
        (Path(tmp) / "src/page.cpp").write_text(PLANTED_SOURCE, encoding="utf-8")
        result = subprocess.run([sys.executable, str(TOOLS / "check_l10n.py"), f"--src={tmp}/src", str(CATALOGUE)],
                                capture_output=True, text=True)
    errors = [line for line in result.stdout.splitlines() if line.startswith("ERROR")]
    ok = result.returncode == 1 and len(errors) == 1 and "page.cpp:11:" in errors[0] and "Genera password" in errors[0]
    print(("PASS " if ok else "FAIL ") + "a literal text passed to a setter is refused, non-words are not")
    if not ok:
        print(result.stdout[-2000:])
    return 0 if ok else 1


def main():
    failures = run_sources()
    for case in CASES:
        result = run(case)
        if case is None:
            ok = result.returncode == 0
            label = "catalogue as it is passes"
        else:
            ok = result.returncode == 1 and case[3] in result.stdout and f"{case[0]}/{case[1]}" in result.stdout
            label = f"planted {case[0]}/{case[1]} {case[2]!r} is refused"
        print(("PASS " if ok else "FAIL ") + label)
        if not ok:
            failures += 1
            print(result.stdout[-2000:])
    passed = len(CASES) + 1 - failures
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
