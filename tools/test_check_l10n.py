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

# (language, message, text to plant, rule, words the checker must print), or None for the catalogue
# as it is. The checker must name the message and the rule, so a text that breaks one is quick to mend.
# Several planted texts are ones the catalogue once held, while a list of fixed texts was exempt
# from the rules.
CASES = [
    None,
    ("fr", "profileDeleteTitle", "Supprimer le profil ?", "typography", "narrow no-break space"),
    ("fr", "profileDeleteTitle", "Supprimer le profil?", "typography", "narrow no-break space"),
    ("fr", "csvImportErrorFormat", "CSV invalide : {1}", "typography", "no-break space (U+00A0) before a colon"),
    ("fr", "connectivityBestUrl", "URL recommandée : {1}", "typography", "no-break space (U+00A0) before a colon"),
    ("fr", "profileDeleteConfirm", "Le profil « {1} » sera supprimé. Les éléments ne seront pas affectés.",
     "typography", "no-break spaces (U+00A0) inside « »"),
    ("fr", "trashDeleteForeverConfirm", "Cette opération supprimera définitivement \"{1}\". Cette action est irréversible.",
     "typography", "French quotes are « … »"),
    ("de", "trashDeleteForeverConfirm", "Dadurch wird \"{1}\" endgültig gelöscht.", "typography", "German quotes are „…“"),
    ("de", "statsDecryptBanner", "Entschlüsselung läuft: {1}%. Einige Kennzahlen werden aktualisiert.", "typography",
     "between a number and its unit"),
    ("fr", "connectivityLatency", "{1}\u00a0: {2}ms", "typography", "between a number and its unit"),
    ("fr", "vaultSelectItem", "Sélectionnez un ou plusieurs élément(s)", "typography", "pseudo-plural"),
    ("it", "connectivityLatency", "{1}: {2}ms", "typography", "between a number and its unit"),
    ("es", "connectivityLatency", "{1}: {2}ms", "typography", "between a number and its unit"),
    ("pt", "connectivityLatency", "{1}: {2}ms", "typography", "between a number and its unit"),
    ("pt", "failureSyncTooLarge", "O cofre ultrapassa 10MB.", "typography", "between a number and its unit"),
    ("es", "statsDecryptBanner", "Descifrado en curso: {1}%. Algunas métricas se actualizarán cuando termine.",
     "typography", "between a number and its unit"),
    ("it", "folderDeleteConfirm", "Eliminare la cartella \"{1}\"? Gli elementi non verranno eliminati.", "typography",
     "quotes are typographic"),
    ("es", "profileDeleteConfirm", "El perfil \"{1}\" se eliminará.", "typography", "quotes are typographic"),
    ("pt", "passkeyDeleteMessage", "A passkey \"{1}\" deixará de poder ser utilizada.", "typography",
     "quotes are typographic"),
    ("de", "profileDeleteConfirm", "Das Profil '{1}' wird entfernt.", "typography", "not single ones"),
    ("en", "emergencyIntro", "The VaultEncKey is encrypted locally with their RSA public key.", "code", "code name"),
    ("it", "emergencyIntro", "La VaultEncKey viene cifrata localmente.", "code", "code name"),
    ("fr", "failureUnknown", "Vérifiez serverUrl dans les paramètres.", "code", "code name"),
    ("es", "loginWithPasskey", "Iniciar sesión con llave de acceso", "term", "passkey"),
    ("pt", "serverUrlInvalid", "URL inválido", "term", "URL is feminine"),
    ("it", "autoFillPermissionMessage", "Concedi a Olvarin il permesso con un tocco.", "desktop", "desktop says"),
    ("de", "urlSafetyNotChecked", "Tippe auf die Schaltfläche oben, um zu prüfen", "register", "say \"Sie\""),
    ("de", "healthCompromisedNotChecked", "Tippen Sie auf die Schaltfläche oben, um zu prüfen", "desktop", "klicken"),
    ("en", "darkWebMonitoringNotChecked", "Tap the button above to check", "desktop", "click"),
    ("es", "urlSafetyNotChecked", "Toca el botón de arriba para comprobar", "desktop", "haz clic"),
    ("pt", "urlSafetyNotChecked", "Toque no botão acima para verificar", "desktop", "clique"),
    ("fr", "urlSafetyNotChecked", "Appuyez sur le bouton ci-dessus pour vérifier", "desktop", "cliquez"),
    ("de", "lanDiscoveryNoResults", "Keine Server erkannt. Stelle sicher, dass der Server im LAN ist.", "register", "say \"Sie\""),
    ("de", "deviceWipeFailedMessage", "Versuche es erneut oder entferne die Daten von Hand.", "register", "say \"Sie\""),
    ("de", "exportWarningTitle", "Prüfe deine Einstellungen.", "register", "not \"du\""),
    ("fr", "exportWarningTitle", "Vérifie tes paramètres.", "register", "not \"tu\""),
    ("es", "loginErrorCertificate", "Compruebe la huella fijada.", "register", "not \"usted\""),
    ("it", "loginErrorCertificate", "Verifichi l'impronta fissata.", "register", "not \"Lei\""),
    ("pt", "loginErrorCertificate", "Verifica a tua impressão digital.", "register", "not \"tu\""),
    ("de", "statsPageTitle", "Vault-Statistiken", "term", "\"Tresor\""),
    ("de", "trashRestoredSnack", "Element wiederhergestellt", "term", "\"Eintrag\""),
    ("de", "cloudBackupTitle", "Cloud-Backup", "term", "\"Sicherung\""),
    ("de", "cloudBackupNoFiles", "Keine Backups gefunden", "term", "\"Sicherung\""),
    ("de", "darkWebMonitoringSensitive", "Sensibler Leak", "term", "\"Datenleck\""),
    ("de", "healthBadgePwned", "Geleakt", "term", "\"Datenleck\""),
    ("de", "failureUnknown", "Etwas ist schiefgelaufen. Bitte erneut versuchen.", "register",
     "\"Bitte versuchen Sie es erneut\""),
    ("de", "statsTypeLogin", "Logins", "term", "\"Zugangsdaten\""),
    ("fr", "statsTypeLogin", "Connexions", "term", "\"Identifiants\""),
    ("es", "statsTypeLogin", "Inicios de sesión", "term", "\"credencial\""),
    ("pt", "statsTypeLogin", "Logins", "term", "\"credenciais\""),
    ("it", "standaloneLoginPassword", "Master password", "term", "\"password master\""),
    ("it", "vaultFieldUsername", "Username", "term", "\"nome utente\""),
    ("it", "auditLogTarget", "Target: {1}", "term", "\"elemento\""),
    ("it", "vaultNewItem", "Nuova voce", "term", "\"elemento\""),
    ("it", "statsCollectionsCount", "Collection", "term", "\"Collezioni\""),
    ("es", "resetConfirmMessageLocalVault", "Se borrará el vault local.", "term", "\"bóveda\""),
    ("es", "lockScreenTitle", "Vault bloqueado", "term", "\"bóveda\""),
    ("es", "vaultRefusedNotSaved", "El servidor no confirmó el nuevo elemento “{1}” y no está en tu vault.", "term",
     "\"bóveda\""),
    ("es", "vaultRefusedOther", "El servidor rechazó su cambio sin conexión de “{1}”.", "register", "not \"usted\""),
    ("it", "vaultRefusedNotSaved", "Il server non ha confermato il nuovo elemento “{1}”, che non è nel vault.", "term",
     "\"cassaforte\""),
    ("it", "resetConfirmMessageLocalVault", "Verrà eliminato il vault locale.", "term", "\"cassaforte\""),
    ("it", "shortcutLock", "Blocca vault", "term", "\"cassaforte\""),
    ("it", "statsDecryptBanner", "Decrittografia in corso: {1}%.", "term", "\"decifrare\""),
    ("it", "thirdPartyImportError", "Importazione fallita: {1}", "term", "\"non riuscita\""),
    ("it", "emergencyAddContact", "Aggiungi contatto di fiducia", "term", "\"contatto fidato\""),
    ("it", "secretsTokenMissing", "Il nuovo account è stato eliminato di nuovo. Riprova.", "term", "second deletion"),
    ("pt", "passwordGeneratorUse", "Usar senha", "term", "palavra-passe"),
    ("pt", "exportWarningTitle", "Não foi possível descriptografar", "term", "desencriptar"),
    ("fr", "csvImportProgress", "Importation de l'élément {1} sur {2}", "typography", "typographic (\u2019)"),
    # Once a hundred Italian texts beside typographic quotes.
    ("it", "csvImportProgress", "Importazione dell'elemento {1} di {2}", "typography", "Italian apostrophes"),
    ("it", "failureWriteWaitsForEarlier", "Una modifica precedente di quest'elemento attende la conferma del server.",
     "typography", "Italian apostrophes"),
    ("fr", "resetTitle", "Réinitialiser l\u2019app", "term", "\"application\""),
    ("fr", "exportSaveDialogTitle", "Enregistrer l\u2019export", "term", "\"exportation\""),
    ("fr", "urlSafetyThreatUnwanted", "Malware", "term", "\"logiciel malveillant\""),
    ("fr", "csvImportDescription",
     "Les éléments déjà présents (même type, même nom et même clé d\u2019identification) sont ignorés.", "term",
     "\"clé d\u2019accès\""),
    ("fr", "loginErrorCertificate", "Vérifiez les réglages du serveur.", "term", "\"Paramètres\""),
    ("en", "secretsTokenMissing", "The new account was deleted again. Please try again.", "term", "second deletion"),
    # A term beside its own synonym in one language: each text the catalogue once held.
    ("de", "urlSafetyThreatHarmful", "Schädliche Anwendung", "term", "\"App\""),
    ("de", "secretsNewSecret", "Neues Secret", "term", "\"Geheimnis\""),
    ("fr", "passkeyDeleteTitle", "Supprimer la passkey\u202f?", "term", "\"clé d\u2019accès\""),
    ("fr", "passkeyNameLabel", "Nom de la clé d\u2019accès (par ex. iPhone, YubiKey)", "term", "\"p.\u00a0ex.\""),
    ("fr", "certPinningHint", "ex. AA:BB:CC:… ou laissez vide pour désactiver", "term", "\"p.\u00a0ex.\""),
    ("it", "vaultUriNotInstalled", "Applicazione non installata", "term", "\"app\""),
    ("it", "failureKeePassWrongPassword", "La password principale di KeePass è errata.", "term", "\"password master\""),
    ("it", "failureEmergencyGranteeKey", "La chiave pubblica del fiduciario non è ancora disponibile.", "term",
     "\"contatto fidato\""),
    ("it", "auditLogTarget", "Destinazione: {1}", "term", "\"elemento\""),
    ("it", "passwordGeneratorDialog", "Generatore password", "term", "\"Generatore di password\""),
    ("es", "twoFactorAuthenticator", "Aplicación de autenticación", "term", "\"app\""),
    ("es", "statsLoginDetails", "Desglose de accesos", "term", "\"credencial\""),
    ("es", "vaultItemTypeLogin", "Acceso", "term", "\"credencial\""),
    ("pt", "resetTitle", "Repor a app", "term", "\"aplicação\""),
    ("en", "vaultLogoutConfirmTitle", "Log out?", "term", "\"sign out\""),
    ("en", "devicesIntro", "Devices that have logged in to your vault.", "term", "\"sign in\""),
    ("de", "statsWithUri", "Mit URI", "term", "\"URL\""),
    ("fr", "vaultOfflineBanner", "Mode hors ligne — les données ne sont peut-être pas à jour", "typography", "en dash"),
    # A synonym at the start of a hint is the same word in capitals.
    ("fr", "vaultNewFolderHint", "Ex. Travail/Clients", "term", "\"p.\u00a0ex.\""),
    ("de", "urlSafetyThreatHarmful", "Schädliche ANWENDUNG", "term", "\"App\""),
    # After a conjunction the usted form reads as a third person's verb; the pair shows the slip.
    ("es", "deviceWipeFailedMessage", "Los datos vuelven a aparecer cuando inicie sesión de nuevo en esta cuenta.",
     "register", "\"inicies\", not \"inicie\""),
    ("es", "deviceWipeFailedMessage", "Se borrarán en cuanto los copie en otro dispositivo.", "register",
     "\"copies\", not \"copie\""),
]


def run(case):
    with tempfile.TemporaryDirectory() as tmp:
        for f in CATALOGUE.glob("app_*.json"):
            shutil.copy(f, tmp)
        if case:
            lang, name, text = case[:3]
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
            lang, name, text, rule, words = case
            named = [line for line in result.stdout.splitlines() if line.startswith(f"ERROR: {lang}/{name}: rule {rule}:")]
            ok = result.returncode == 1 and any(words in line for line in named)
            label = f"planted {lang}/{name} {text!r} is refused by rule {rule}"
        print(("PASS " if ok else "FAIL ") + label)
        if not ok:
            failures += 1
            print(result.stdout[-2000:])
    passed = len(CASES) + 1 - failures
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
