#!/usr/bin/env python3
"""Checks message catalogue files (app_<lang>.json) against the translation rules.

Usage: check_l10n.py [-v] [--generate] [--src=SRC] [DIR ...]

Every DIR holds app_de.json … app_pt.json; the messages of all DIRs are checked
together (a name may appear in one DIR only), so parts of the catalogue can be checked
alone or merged with the rest of the catalogue. Without DIR the staging
directory next to this repository's catalogue is checked.

English declares each message: a plain string, or an object with "args"
(["name:int" | "name:text", …]) and either "text" or "plural" (forms zero?,
one, other; optional "compact": true; optional "count": the name of the int
argument that chooses the form, else the first int argument). The other languages give a string, or
an object of forms for plural messages. A message that is plural in some
languages only is declared with "text" in English and given as forms where it
is plural.

The C++ sources under SRC (without DIR: this repository's src/) must not pass a literal
visible text to a setter such as setText or setToolTip (see check_sources).

With --generate the messages of all DIRs are also written, merged, into a
temporary directory and run through tools/gen_l10n.py, the build's own
catalogue generator, which must accept them.

Exit status 0 when everything holds, 1 otherwise.
"""

import json
import re
import subprocess
import sys
import tempfile
from collections import OrderedDict
from pathlib import Path

LANGS = ["de", "en", "es", "fr", "it", "pt"]
OTHER_LANGS = [lang for lang in LANGS if lang != "en"]
PLACEHOLDER = re.compile(r"\{(\d+)\}")
STRAY_BRACE = re.compile(r"\{[^}]*\}")
NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")
FORM_ORDER = ["zero", "one", "other"]
KEPT_NAMES = ["Olvarin", "Brenholt"]

# Messages that have the same text in every language, whatever the language.
EQUAL_GROUPS = [
    ["auditLogPageTitle", "auditLogSettingsTitle"],
    ["commonCancel", "emailAliasCancel", "passkeyCancel", "secretsCancel", "vaultRepromptCancel"],
    ["statsTypeCard", "vaultCards"],
    ["cloudBackupConnect", "thirdPartyConnect"],
    ["cloudBackupConnected", "thirdPartyConnected"],
    ["commonCopy", "emailAliasCopy", "emergencyTokenCopy", "secretsTokenCopy"],
    ["passkeyConfirm", "secretsCreate"],
    ["bulkDeleteForever", "trashDeleteForever"],
    ["devicesPageTitle", "devicesSettingsTitle"],
    ["emergencyAccessSettingsTitle", "emergencyPageTitle"],
    ["cloudBackupDisconnectTitle", "thirdPartyDisconnectTitle"],
    ["cloudBackupDisconnect", "thirdPartyDisconnect"],
    ["profileEditAction", "secretsEdit", "vaultEdit"],
    ["loginEmailLabel", "twoFactorEmail", "vaultFieldEmail"],
    ["devicesError", "emergencyError"],
    ["profileFoldersLabel", "statsFoldersTitle", "vaultFolders"],
    ["emailAliasGenerate", "emailAliasTooltip"],
    ["statsTypeIdentity", "vaultIdentities"],
    ["lockScreenError", "standaloneLoginError"],
    ["modePickerLocal", "standaloneLoginTitle", "standaloneSectionTitle", "standaloneVaultTitle"],
    ["shortcutLock", "standaloneLockVault", "trayLock"],
    ["lockScreenPasswordLabel", "standaloneLoginPassword", "standaloneSetupPassword"],
    ["bulkMoveToTrash", "trashMoveToTrash"],
    ["profileNameLabel", "vaultFieldName"],
    ["profileCreatePageTitle", "profileNew"],
    ["cloudBackupNotConnected", "thirdPartyNotConnected"],
    ["statsTypeNote", "vaultNotes"],
    ["statsOrgsLabel", "statsOrgsTitle"],
    ["healthPageTitle", "healthSettingsTitle"],
    ["privacyPolicySettingsTileTitle", "privacyPolicyTitle"],
    ["vaultQuickFill", "vaultQuickFillTitle"],
    ["auditLogRefresh", "devicesRefresh", "healthRefresh", "statsRefresh"],
    ["emergencyFieldRequired", "thirdPartyFieldRequired", "vaultFieldRequired"],
    ["resetButton", "resetConfirmButton"],
    ["standaloneRestoreConfirmButton", "trashRestore"],
    ["passkeyRetry", "vaultRetry"],
    ["commonSave", "emailAliasSave", "secretsSave", "vaultSave"],
    ["serverSectionLabel", "settingsServerSection"],
    ["devicesActionRevoke", "devicesRevokeConfirmButton"],
    ["settingsLanguageSystem", "settingsThemeSystem"],
    ["statsTagsTitle", "tagsLabel"],
    ["statsTrash", "vaultTrash"],
    ["lockScreenUnlock", "standaloneLoginUnlock"],
    ["emailAliasUse", "lanDiscoveryUse"],
    ["customFieldValue", "secretsValue"],
    ["statsPageTitle", "statsSettingsTitle"],
    ["modePickerTitle", "onboardingSlide1Title"],
    ["secretsLastUsed", "passkeyLastUsed", "@except:pt"],
    # One term per concept: these once differed in a language only by a second word for the same thing.
    ["statsCollectionsCount", "vaultCollections"],
    ["auditLogActionCipherRestore", "trashRestoredSnack"],
    ["statsTypeLogin", "vaultLogins"],
    ["lockScreenPasswordLabel", "loginPasswordLabel", "standaloneLoginPassword", "standaloneSetupPassword"],
    ["shortcutNewItem", "vaultNewItem"],
    ["cloudBackupRestoreConfirmTitle", "standaloneRestoreConfirmTitle"],
    ["darkWebMonitoringNotChecked", "healthCompromisedNotChecked", "urlSafetyNotChecked"],
    ["uriTemplateUsername", "vaultFieldUsername"],
]

# Messages with one English text whose translations are not all equal in the
# listed languages, and are equal in the others.
DIFFER_GROUPS = [
    (["statsStorageTitle", "vaultAttachments"], {"es"}),
    (["cloudBackupUploadError", "standaloneBackupError"], {"es"}),
    (["cloudBackupUploadSuccess", "standaloneBackupSuccess"], {"de", "fr", "it"}),
    (["darkWebMonitoringChecking", "healthChecking", "urlSafetyChecking"], {"de", "es", "it"}),
    (["commonCopied", "vaultCopied"], {"de"}),
    (["csvImportErrorGeneric", "thirdPartyImportError"], {"es", "it"}),
    (["csvImportSectionTitle", "thirdPartyImportConfirmButton"], {"de", "es", "fr", "it", "pt"}),
    (["passkeyLastUsed", "secretsLastUsed"], {"pt"}),
    (["loginPasswordExpiryNone", "secretsNoExpiry"], {"fr"}),
    (["auditLogActionAuthLogin", "loginButtonText"], {"de", "es", "fr", "it", "pt"}),
    (["auditLogActionAuthLogout", "devicesActionRevoke", "devicesRevokeConfirmButton"], {"de", "es", "fr", "it", "pt"}),
    (["twoFactorSubmit", "vaultRepromptVerify"], {"de"}),
]

# Texts that must read exactly so (message, language, arguments, expected).
SPOT_CHECKS = [
    ("bulkSelected", "it", [5], "5 selezionati"),
    ("bulkSelected", "it", [1], "1 selezionato"),
    ("bulkSelected", "de", [5], "5 ausgewählt"),
    ("bulkSelected", "en", [1], "1 selected"),
    ("statsFoldersSummary", "it", [3], "3 in totale"),
    ("statsFoldersSummary", "es", [3], "3 en total"),
    ("profileDeleteConfirm", "de", ["X"], "Das Profil „X“ wird entfernt. Einträge bleiben unverändert."),
    ("profileDeleteConfirm", "fr", ["X"], "Le profil «\u00a0X\u00a0» sera supprimé. Les éléments ne seront pas affectés."),
    ("passkeyDeleteMessage", "fr", ["X"], "La clé d’accès «\u00a0X\u00a0» ne pourra plus être utilisée pour se connecter."),
    ("auditLogPageInfo", "en", [1, 1, 1], "Page 1/1 · 1 entry"),
    ("auditLogPageInfo", "de", [3, 5, 1], "Seite 3/5 · 1 Eintrag"),
    ("auditLogPageInfo", "fr", [1, 1, 0], "Page 1/1 · 0 entrée"),
    ("auditLogPageInfo", "en", [2, 5, 230], "Page 2/5 · 230 entries"),
    ("folderDeleteConfirm", "en", ["Bank"], "Delete \"Bank\" folder? Items in this folder will not be deleted."),
    ("statsDecryptBanner", "en", [42], "Decryption in progress: 42%. Some metrics will update when it completes."),
    ("bulkDeleteForeverConfirm", "en", [1], "Permanently delete 1 item? This cannot be undone."),
    ("bulkDeleteForeverConfirm", "en", [0], "Permanently delete 0 items? This cannot be undone."),
    ("csvImportSuccess", "en", [12, 3, 0], "Imported 12 items. Skipped duplicates: 3, invalid rows: 0."),
    ("csvImportSuccess", "de", [1, 0, 1], "1 Eintrag importiert. Übersprungene Duplikate: 0, ungültige Zeilen: 1."),
    ("csvImportSuccess", "fr", [1, 0, 1], "1 élément importé. Doublons ignorés\u00a0: 0, lignes invalides\u00a0: 1."),
    ("thirdPartyImportSuccess", "en", [1, "KeePass"], "Imported 1 item from KeePass."),
    ("thirdPartyImportSuccess", "fr", [2, "KeePass"], "2 éléments importés depuis KeePass."),
    ("commonLabelValue", "fr", ["Erreur", "X"], "Erreur\u00a0: X"),
    ("commonLabelValue", "de", ["Fehler", "X"], "Fehler: X"),
    ("emergencyWaitDays", "en", [1], "1 day"),
    ("emergencyWaitDays", "en", [90], "90 days"),
    ("emergencyWaitDays", "en", [0], "0 days"),
    # Portuguese takes the one form for 0, as French does: the rule is the language code's.
    ("emergencyDaysUntilApproval", "pt", [0], "0 dia até à aprovação"),
    ("emergencyDaysUntilApproval", "fr", [0], "0 jour avant l’approbation"),
    ("healthTotalLogins", "en", [1], "1 login analysed"),
    ("healthTotalLogins", "en", [0], "0 logins analysed"),
    ("darkWebMonitoringBreachCount", "en", [3], "3 breaches"),
    ("profileFoldersCount", "en", [0], "No folders"),
    ("profileFoldersCount", "fr", [0], "Aucun dossier"),
    ("profileFoldersCount", "pt", [0], "Sem pastas"),
    ("profileFoldersCount", "en", [1], "1 folder"),
    ("profileFoldersCount", "en", [2], "2 folders"),
    ("secretsManagerTitle", "en", [], "Secrets Manager"),
    ("secretsManagerTitle", "de", [], "Geheimnisverwaltung"),
    ("secretsManagerTitle", "fr", [], "Gestionnaire de secrets"),
] + [("urlSafetyThreatMalware", lang, [], "Malware") for lang in LANGS if lang != "fr"] \
  + [("urlSafetyThreatMalware", "fr", [], "Logiciel malveillant")]


class Catalogue:
    def __init__(self):
        self.messages = {lang: OrderedDict() for lang in LANGS}
        self.origin = {}

    def get(self, lang, name):
        return self.messages[lang].get(name)


def final_mark(text):
    for mark in ("…", ".", "?", ":"):
        if text.endswith(mark):
            return mark
    return ""


def placeholders(text):
    counts = {}
    for m in PLACEHOLDER.finditer(text):
        counts[int(m.group(1))] = counts.get(int(m.group(1)), 0) + 1
    return counts


def forms_of(value):
    """(form name, text) pairs of a translation or an English declaration."""
    if isinstance(value, str):
        return [("text", value)]
    if "plural" in value:
        return list(value["plural"].items())
    if "text" in value:
        return [("text", value["text"])]
    return list(value.items())


def count_index(decl):
    """The index of the int argument that chooses a plural form, or None."""
    if isinstance(decl, str):
        return None
    wanted = decl.get("count")
    for i, a in enumerate(decl.get("args", [])):
        argname, _, kind = a.partition(":") if isinstance(a, str) else ("", "", "")
        if kind == "int" and (wanted is None or argname == wanted):
            return i
    return None


def english_kind(decl):
    if isinstance(decl, str):
        return "plain"
    return "plural" if "plural" in decl else "placeholders"


def plural_category_rules(lang, n):
    """CLDR cardinal category (one/other) of an integer in the six languages' codes."""
    if lang in ("fr", "pt"):
        return "one" if n in (0, 1) else "other"
    return "one" if n == 1 else "other"


def render(cat, name, lang, args):
    value = cat.get(lang, name)
    if value is None:
        return None
    if lang == "en" and not isinstance(value, str):
        value = value.get("plural") or value.get("text")
    if isinstance(value, dict):
        n = args[count_index(cat.messages["en"][name])]
        if n == 0 and "zero" in value:
            text = value["zero"]
        elif n == 1:
            text = value["one"]
        else:
            text = value[plural_category_rules(lang, n)] if plural_category_rules(lang, n) in value else value["other"]
    else:
        text = value
    return PLACEHOLDER.sub(lambda m: str(args[int(m.group(1)) - 1]), text)


def load(dirs, errors):
    cat = Catalogue()
    for d in dirs:
        for lang in LANGS:
            path = Path(d) / f"app_{lang}.json"
            if not path.exists():
                errors.append(f"{path}: missing")
                continue
            try:
                data = json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=OrderedDict)
            except json.JSONDecodeError as e:
                errors.append(f"{path}: invalid JSON: {e}")
                continue
            keys = list(data.keys())
            if not keys or keys[0] != "@@locale" or data["@@locale"] != lang:
                errors.append(f"{path}: first key must be \"@@locale\": \"{lang}\"")
            for name, value in data.items():
                if name.startswith("@"):
                    continue
                if name in cat.messages[lang]:
                    errors.append(f"{path}: {name} is also in {cat.origin[(lang, name)]}")
                    continue
                cat.messages[lang][name] = value
                cat.origin[(lang, name)] = str(path)
    return cat


def check_english(cat, errors):
    for name, decl in cat.messages["en"].items():
        where = f"en/{name}"
        if not NAME.match(name):
            errors.append(f"{where}: name is not lowerCamelCase")
        if isinstance(decl, str):
            if not decl:
                errors.append(f"{where}: empty text")
            if PLACEHOLDER.search(decl):
                errors.append(f"{where}: placeholder in a message without arguments")
            continue
        if not isinstance(decl, dict):
            errors.append(f"{where}: must be a string or an object")
            continue
        allowed = {"args", "text", "plural", "compact", "count"}
        if set(decl) - allowed:
            errors.append(f"{where}: unknown keys {sorted(set(decl) - allowed)}")
        args = decl.get("args")
        if not isinstance(args, list) or not args:
            errors.append(f"{where}: \"args\" must be a non-empty list")
            continue
        arg_names = []
        for a in args:
            parts = a.split(":") if isinstance(a, str) else []
            if len(parts) != 2 or not NAME.match(parts[0]) or parts[1] not in ("int", "text"):
                errors.append(f"{where}: bad argument {a!r} (want \"name:int\" or \"name:text\")")
            else:
                arg_names.append(parts[0])
        if len(set(arg_names)) != len(arg_names):
            errors.append(f"{where}: duplicate argument names")
        if ("text" in decl) == ("plural" in decl):
            errors.append(f"{where}: needs exactly one of \"text\" and \"plural\"")
            continue
        if "plural" in decl:
            forms = decl["plural"]
            if not isinstance(forms, dict) or set(forms) - set(FORM_ORDER) or not {"one", "other"} <= set(forms):
                errors.append(f"{where}: plural needs \"one\" and \"other\" (and optionally \"zero\")")
                continue
            index = count_index(decl)
            if index is None:
                errors.append(f"{where}: a plural needs an int count (the first int argument or \"count\")")
            elif f"{{{index + 1}}}" not in forms["other"]:
                errors.append(f"{where}: the other form must show the count")
        elif decl.get("compact"):
            errors.append(f"{where}: \"compact\" only applies to plural messages")
        used = set()
        for form, text in forms_of(decl):
            if not isinstance(text, str) or not text:
                errors.append(f"{where}/{form}: empty or not a string")
                continue
            counts = placeholders(text)
            used |= set(counts)
            for i in counts:
                if i < 1 or i > len(args):
                    errors.append(f"{where}/{form}: placeholder {{{i}}} has no argument")
            for stray in STRAY_BRACE.findall(PLACEHOLDER.sub("", text)):
                errors.append(f"{where}/{form}: stray brace expression {stray}")
        missing = set(range(1, len(args) + 1)) - used
        if missing:
            errors.append(f"{where}: arguments {sorted(missing)} never shown")


def check_translation(cat, lang, name, decl, value, errors, partial_plurals):
    where = f"{lang}/{name}"
    kind = english_kind(decl)
    if kind == "plain":
        if not isinstance(value, str):
            errors.append(f"{where}: must be a plain string like English")
            return
        pairs = [("text", value, decl)]
    elif kind == "placeholders":
        if isinstance(value, dict):
            if set(value) != {"one", "other"}:
                errors.append(f"{where}: forms must be exactly one and other")
                return
            if count_index(decl) is None:
                errors.append(f"{where}: plural forms need an int argument to count")
            partial_plurals.setdefault(name, []).append(lang)
            pairs = [(f, t, decl["text"]) for f, t in value.items()]
        elif isinstance(value, str):
            pairs = [("text", value, decl["text"])]
        else:
            errors.append(f"{where}: must be a string or an object of forms")
            return
    else:
        english_forms = decl["plural"]
        if not isinstance(value, dict) or set(value) != set(english_forms):
            errors.append(f"{where}: forms must be {sorted(english_forms)} like English")
            return
        pairs = [(f, value[f], english_forms[f]) for f in english_forms]
    for form, text, english in pairs:
        w = where if form == "text" else f"{where}/{form}"
        if not isinstance(text, str) or not text.strip():
            errors.append(f"{w}: empty or not a string")
            continue
        if placeholders(text) != placeholders(english):
            errors.append(f"{w}: placeholders {placeholders(text)} differ from English {placeholders(english)}")
        for stray in STRAY_BRACE.findall(PLACEHOLDER.sub("", text)):
            errors.append(f"{w}: stray brace expression {stray}")
        if final_mark(text) != final_mark(english):
            errors.append(f"{w}: ends with {final_mark(text)!r}, English with {final_mark(english)!r}")
        for kept in KEPT_NAMES:
            if kept in english and kept not in text:
                errors.append(f"{w}: must keep \"{kept}\"")
        if text != text.strip():
            errors.append(f"{w}: leading or trailing white space")


SPANISH_QUESTION = re.compile(r"\?(?=\s|$)")

# The rules every text of a language follows, whoever wrote it: (rule, pattern, why, messages
# where the words are right). A pattern is case-sensitive unless it says (?i). The error names the
# message, the rule and the words found, so a new text that breaks a rule is quick to mend.
#
# register: one form of address per language (de "Sie", fr "vous", es "tú", it "tu", pt "você").
# desktop:  no touch-screen verbs in a desktop program.
# term:     one term per concept.
# typography: French spaces and quotes, French and Italian apostrophes, German, Italian, Spanish and
#           Portuguese quotes, a space between a number and its unit (a no-break one in de, fr), no "(s)"
#           in place of a plural form.
# code:     no code name (CamelCase identifier) in a text.
GERMAN_DU_IMPERATIVES = (
    "Aktiviere|Bestätige|Bewahre|Drücke|Entferne|Entsperre|Erstelle|Erteile|Füge|Gehe|Gib|Halte|Klicke|Kopiere|"
    "Lege|Melde|Nutze|Öffne|Pinne|Prüfe|Richte|Scanne|Schalte|Schließe|Setze|Sieh|Speichere|Starte|Stecke|Stelle|"
    "Tippe|Trenne|Überprüfe|Verbinde|Versuche|Verwende|Wähle|Wechsle")
SENTENCE_START = r"(?:^|[.!?:]\s+|\n)"
RULES = {
    "de": [
        ("register", r"\b(?:[Dd]u|[Dd]ich|[Dd]ir|[Dd]ein|[Dd]eine[mnrs]?)\b", "the German texts say \"Sie\", not \"du\"", []),
        ("register", SENTENCE_START + r"(?:" + GERMAN_DU_IMPERATIVES + r")\b(?! Sie\b)",
         "the German texts say \"Sie\": an imperative is \"<Verb>en Sie\"", []),
        ("desktop", r"(?i)\b(?:tipp(?:e|en|t)|antippen)\b", "a desktop says \"klicken\", not \"tippen\"", []),
        ("term", r"Vault(?!warden)", "the vault is \"Tresor\"", []),
        ("term", r"\bElemente?n?\b", "a vault item is \"Eintrag\" (plural \"Einträge\")", []),
        ("term", r"\bLogins?\b|\bAnmeldungen\b",
         "login items are \"Zugangsdaten\"; a sign-in is \"Anmeldung\" (plural \"Anmeldevorgänge\")", []),
        ("term", r"(?i)backup", "a backup is \"Sicherung\" (\"Tresor-Sicherung\", \"Cloud-Sicherung\")", []),
        ("term", r"(?i)leak|geleakt", "a breach is \"Datenleck\" (plural \"Datenlecks\")", []),
        ("register", r"(?i)\bbitte (?:erneut|nochmal|noch einmal) versuchen\b",
         "a request to retry reads \"Bitte versuchen Sie es erneut\"", []),
        ("typography", r"\"", "German quotes are „…“, not straight quotes", []),
    ],
    "fr": [
        ("register", r"(?i)\b(?:tu|toi|ton|ta|tes|t['\u2019]as)\b", "the French texts say \"vous\", not \"tu\"", []),
        ("register", SENTENCE_START + r"(?:Appuie|Clique|Saisis|Vérifie|Réessaie|Sélectionne|Choisis|Ouvre)\b",
         "the French texts say \"vous\": an imperative ends in \"-ez\"", []),
        ("desktop", r"(?i)\b(?:appuyez sur (?:le|la|les|l['\u2019])\s?(?:bouton|icône|lien)|tapotez)\b",
         "a desktop says \"cliquez\"", []),
        ("term", r"\b[Cc]onnexions\b", "login items are \"Identifiants\"; a sign-in is \"connexion\"",
         ["auditLogSettingsSubtitle"]),
        ("term", r"(?i)\bapps?\b", "the term is \"application\"", []),
        ("term", r"(?i)\bexports?\b", "the noun is \"exportation\"", []),
        ("term", r"(?i)\bmalwares?\b", "the term is \"logiciel malveillant\"", []),
        ("term", r"\bréglages?\b", "the settings page is \"Paramètres\"", ["autoFillPermissionMessage"]),
        ("typography", r"'", "French apostrophes are typographic (\u2019), not straight (')", []),
        ("typography", r"(?:^|[^\u202f])[?!;](?=\s|$|\u00a0»)", "a narrow no-break space (U+202F) before ? ! ;", []),
        ("typography", r"(?:^|[^\u00a0]):(?=\s|$)", "a no-break space (U+00A0) before a colon", []),
        ("typography", r"«(?!\u00a0)|(?<!\u00a0)»", "no-break spaces (U+00A0) inside « »", []),
        ("typography", r"\"", "French quotes are « … » with no-break spaces (U+00A0) inside", []),
    ],
    "es": [
        ("register", r"(?i)\busted(?:es)?\b|" + SENTENCE_START + r"(?:Compruebe|Introduzca|Seleccione|Inténtelo|Vuelva|Pulse|"
         r"Haga|Escriba|Asegúrese|Elija|Pegue|Guarde|Abra|Espere|Toque|Intente|Conéctese|Desbloquee)\b",
         "the Spanish texts say \"tú\", not \"usted\"", []),
        ("register", r"(?i)\bsus? (?:cambios?|bóvedas?)\b", "the Spanish texts say \"tú\", not \"usted\": \"tu\", not \"su\"", []),
        ("desktop", r"(?i)\b(?:toca|toque|tocar|pulsación)\b", "a desktop says \"haz clic\"", []),
        ("term", r"(?i)llave de acceso", "the term is \"passkey\"", []),
        ("term", r"(?i)\bemails?\b", "the term is \"correo\"", []),
        # "vault.example.com" is an address, "Vaultwarden" a product.
        ("term", r"(?i)\bvaults?\b(?!\.\w)|VaultEncKey", "the vault is \"bóveda\"", []),
    ],
    "it": [
        ("register", SENTENCE_START + r"(?:Inserisca|Selezioni|Riprovi|Verifichi|Prema|Tocchi|Clicchi|Scelga|Apra|Attenda|"
         r"Si assicuri|La preghiamo)\b|\b(?:Suo|Sua|Suoi|Sue)\b", "the Italian texts say \"tu\", not \"Lei\"", []),
        ("desktop", r"(?i)\btocc(?:a|o|are|hi)\b", "a desktop says \"fai clic\"", []),
        ("term", r"(?i)\bbreach(?:es)?\b", "a breach is \"violazione\"", []),
        # "vault.example.com" is an address, "Vaultwarden" a product.
        ("term", r"(?i)\bvaults?\b(?!\.\w)", "the vault is \"cassaforte\" (la cassaforte, le casseforti)", []),
        ("term", r"(?i)decrittograf", "the term is \"decifrare\"/\"decifratura\"", []),
        ("term", r"(?i)\bfallit[aoie]\b", "a failure is \"non riuscito\"/\"non riuscita\"", []),
        ("term", r"(?i)\busername\b", "the term is \"nome utente\"", []),
        # The settings' section title is the one "Import", as its Part gives it.
        ("term", r"\bImport\b", "the term is \"importazione\"", ["csvImportSectionTitle"]),
        ("term", r"\bTarget\b|\bDestinazione\b", "the audit log names the item concerned \"elemento\"", []),
        ("term", r"\bGeneratore password\b", "reads \"Generatore di password\"", []),
        ("term", r"(?i)\bdark web monitoring\b", "the term is \"monitoraggio del dark web\"", []),
        ("term", r"\b[Vv]oc[ei]\b", "a vault item is \"elemento\"; \"voce\" is an entry of the audit log",
         ["auditLogEmpty", "auditLogPageInfo"]),
        ("term", r"\bCollection\b", "the term is \"Collezioni\"", []),
        ("term", r"\bAccessi\b", "login items are \"Login\"; a sign-in is \"accesso\"", []),
        ("term", r"(?i)\beliminat[oaie] di nuovo\b", "reads as a second deletion", []),
        ("typography", r"'", "Italian apostrophes are typographic (\u2019), not straight (')", []),
    ],
    "pt": [
        ("register", r"\b(?:tu|teu|tua|teus|tuas|contigo)\b|" + SENTENCE_START + r"(?:Introduz|Tenta|Verifica|Seleciona|"
         r"Escolhe|Clica|Abre|Cria|Desbloqueia|Insere)\b", "the Portuguese texts say \"você\", not \"tu\"", []),
        # "toque nela" is the touch on the security key itself, not on the screen.
        ("desktop", r"(?i)\btoqu(?:e|ar)\b(?! nela)|\btoca\b", "a desktop says \"clique\"", []),
        ("term", r"(?i)chave de acesso", "the term is \"passkey\"", []),
        ("term", r"\bURL (?:recomendado|inválido|interno|externo)\b|\bURL do servidor inválido\b", "URL is feminine", []),
        ("term", r"\b[Ss]enhas?\b", "European Portuguese says \"palavra-passe\"", []),
        ("term", r"[Dd]escriptograf|[Cc]riptograf", "European Portuguese says \"desencriptar\"/\"encriptar\"", []),
        ("term", r"\b[Ll]ogins?\b", "login items are \"credenciais\"", []),
        ("term", r"\b[Ii]te(?:m|ns)\b", "a vault item is \"elemento\"", []),
    ],
    "en": [
        ("desktop", r"(?i)\b(?:tap|taps|tapped|tapping)\b|one-tap", "a desktop says \"click\"", []),
        ("term", r"(?i)\bdeleted again\b", "reads as a second deletion", []),
    ],
}
# One term per concept: where a language has two words for one thing, its texts use the chosen one
# and the checker refuses the other beside it. (chosen term, pattern of its synonyms, messages where
# those words mean something else.)
SYNONYMS = {
    "en": [
        ("sign in\" / \"sign out", r"(?i)\blog(?:s|ged|ging)? (?:in|out)\b|\blog-?out\b", []),
    ],
    "de": [
        ("App", r"\bAnwendung(?:en)?\b", []),
        # The Secret Service is the desktop's keyring interface, a name.
        ("Geheimnis", r"\bSecrets?\b(?! Service)", []),
    ],
    "fr": [
        ("clé d’accès", r"(?i)\bpasskeys?\b|\bclés? d['\u2019]identification\b", []),
        ("p.\u00a0ex.", r"(?<!p\.\u00a0)\bex\.|\bpar ex\.", []),
    ],
    "es": [
        ("app", r"(?i)\baplicaci(?:ón|ones)\b", []),
        # A sign-in is "inicio de sesión"; the audit log's subtitle counts sign-ins, not login items.
        ("credencial", r"(?i)\baccesos\b|^Acceso$|\binicios de sesión\b", ["auditLogSettingsSubtitle"]),
    ],
    "it": [
        ("app", r"(?i)\bapplicazion[ei]\b", []),
        ("password master", r"(?i)\bmaster password\b|\bpassword principal[ei]\b", []),
        ("contatto fidato", r"(?i)\bcontatt[oi] di fiducia\b|\bpersone? di fiducia\b|\bfiduciari[oa]?\b", []),
    ],
    "pt": [
        ("aplicação", r"(?i)\bapps?\b", []),
    ],
}
# A synonym is refused whatever its case: at the start of a sentence or a hint ("Ex. Travail")
# it is as much the other word.
for _lang, _pairs in SYNONYMS.items():
    for _chosen, _synonyms, _allowed in _pairs:
        RULES[_lang].append(("term", "(?i)" + _synonyms.removeprefix("(?i)"), f"one term per concept: \"{_chosen}\"",
                             _allowed))
# Spanish says "tú" also where a verb follows a conjunction: there the usted form reads as the
# same verb of a third person ("cuando inicie sesión"), so only the pair shows the slip.
# (usted form, tú form) of verbs whose subject is the reader.
SPANISH_USTED_TU = [("inicie", "inicies"), ("vuelva", "vuelvas"), ("quiera", "quieras"), ("pueda", "puedas"),
                    ("desee", "desees"), ("elija", "elijas"), ("introduzca", "introduzcas"),
                    ("seleccione", "selecciones"), ("abra", "abras"), ("cierre", "cierres"), ("guarde", "guardes"),
                    ("confirme", "confirmes"), ("cambie", "cambies"), ("utilice", "utilices"), ("active", "actives"),
                    ("escriba", "escribas"), ("haga", "hagas"), ("tenga", "tengas"), ("esté", "estés"),
                    ("conecte", "conectes"), ("pulse", "pulses"), ("añada", "añadas"), ("copie", "copies"),
                    ("desbloquee", "desbloquees"), ("cree", "crees"), ("sincronice", "sincronices")]
SPANISH_SUBJUNCTIVE_CONJUNCTION = (r"(?i)\b(?:cuando|hasta que|para que|antes de que|después de que|en cuanto|una vez que"
                                   r"|siempre que|a menos que)\s+(?:(?:lo|la|los|las|le|les|se|me|nos)\s+)?")
for _usted, _tu in SPANISH_USTED_TU:
    RULES["es"].append(("register", SPANISH_SUBJUNCTIVE_CONJUNCTION + _usted + r"\b",
                        f"the Spanish texts say \"tú\": \"{_tu}\", not \"{_usted}\"", []))
# The items call an address a URL; statistics and messages say so too.
for _lang in RULES:
    RULES[_lang].append(("term", r"\bURIs?\b", "an item's address is a \"URL\"", []))
# An incise is set off by a spaced en dash in French, as the other languages do it.
RULES["fr"].append(("typography", r"\S\s+—\s+\S", "an incise takes a spaced en dash (–), not an em dash", []))
# A number and its unit are kept together by a no-break space (U+00A0) in German and French.
UNIT_RULE = ("typography", r"(?:\d|\{\d\})[ \u202f]?(?:%|(?:ms|KiB|MiB|GiB|KB|MB|GB|kB)\b)",
             "a no-break space (U+00A0) between a number and its unit (\"58\u00a0%\", \"11\u00a0ms\")", [])
for _lang in ("de", "fr"):
    RULES[_lang].append(UNIT_RULE)
# A key's name from the protocol means nothing to a reader: the texts say what the key protects.
INTERNAL_KEY_NAME = ("term", r"VaultEncKey", "name the key in words (\"the key of your vault\")", [])
for _lang in ("de", "fr", "it", "pt"):
    RULES[_lang].append(INTERNAL_KEY_NAME)
# "(s)", "(e)", "(es)" stand for a plural form the catalogue can give: write one and other forms.
PSEUDO_PLURAL = ("typography", r"\w\((?:s|e|es|n|en|x|i|a|as|os)\)",
                 "a pseudo-plural such as \"(s)\": give the message one and other forms", [])
for _lang in RULES:
    RULES[_lang].append(PSEUDO_PLURAL)
# A unit written onto its number ("7ms", "{1}MB"): Italian, Spanish and Portuguese put a space
# between them as German and French do. Spanish writes "58 %" as well; Italian and Portuguese "58%".
UNIT_WORDS = r"(?:ms|s|min|h|B|kB|KB|MB|GB|TB|KiB|MiB|GiB|TiB|bit)\b"
for _lang in ("de", "es", "fr", "it", "pt"):
    RULES[_lang].append(("typography", r"(?:\d|\{\d+\})" + (r"(?:%|" + UNIT_WORDS + ")" if _lang == "es" else UNIT_WORDS),
                         "a space between a number and its unit (\"7\u00a0ms\")", []))
# A quoted name takes the language's own quotes: „…“ (de), «\u00a0…\u00a0» (fr), “…” (it, es, pt).
for _lang in ("it", "es", "pt"):
    RULES[_lang].append(("typography", r"\"", "quotes are typographic (“…”), not straight", []))
for _lang in OTHER_LANGS:
    RULES[_lang].append(("typography", r"'\{\d+\}'|\u2018\{\d+\}\u2019",
                         "a quoted name takes the language's double quotes, not single ones", []))
# A code name (CamelCase: "VaultEncKey", "serverUrl") means nothing to a reader; names of products
# and platforms that are written so are not code.
PRODUCT_NAMES = ["AnonAddy", "HaveIBeenPwned", "KeePass", "LastPass", "OpenPGP", "OpenSSH", "SimpleLogin", "WebAuthn",
                 "YubiKey", "iCloud", "iOS", "iPadOS", "iPhone", "macOS", "mDNS"]
CODE_NAME = ("code", r"\b(?!(?:" + "|".join(PRODUCT_NAMES) + r")\b)(?:[a-z]+[A-Z]|[A-Z][a-z]+[A-Z])\w*",
             "a code name in a text: say what it is in words", [])
for _lang in RULES:
    RULES[_lang].append(CODE_NAME)


def all_texts(cat, lang):
    """(where, name, text) of every form of every message of a language; where names the form too."""
    for name, value in cat.messages[lang].items():
        for form, text in forms_of(value):
            if isinstance(text, str):
                yield (name if form == "text" else f"{name}/{form}"), name, text


def rule_errors(lang, where, name, text):
    """The broken rules of one text, each naming the message, the rule and the words found."""
    found = []
    for rule, pattern, why, allowed in RULES.get(lang, []):
        if name in allowed:
            continue
        m = re.search(pattern, text)
        if m:
            words = m.group(0).strip(" .!?:\n") or m.group(0)
            found.append(f"{lang}/{where}: rule {rule}: {why}; found {words!r} in {text!r}")
    return found


def check_rules(cat, errors, warnings):
    for lang in LANGS:
        for where, name, text in all_texts(cat, lang):
            errors.extend(rule_errors(lang, where, name, text))
    for where, name, text in all_texts(cat, "es"):
        if SPANISH_QUESTION.search(text) and "¿" not in text:
            warnings.append(f"es/{where}: question without ¿")


def comparable(cat, lang, name):
    value = cat.get(lang, name)
    if lang == "en" and isinstance(value, dict):
        value = value.get("plural") or value.get("text")
    return json.dumps(value, ensure_ascii=False, sort_keys=True)


def check_groups(cat, errors, notes):
    for group in EQUAL_GROUPS:
        names = [n for n in group if not n.startswith("@")]
        exempt = {g.split(":")[1] for g in group if g.startswith("@except:")}
        present = [n for n in names if n in cat.messages["en"]]
        if len(present) < len(names):
            notes.append(f"group {names[0]}…: checked {len(present)} of {len(names)} (others not loaded)")
        if len(present) < 2:
            continue
        for lang in LANGS:
            if lang in exempt:
                continue
            values = {comparable(cat, lang, n) for n in present if cat.get(lang, n) is not None}
            if len(values) > 1:
                errors.append(f"{lang}: {', '.join(present)} must have the same text: {sorted(values)}")
    for names, differing in DIFFER_GROUPS:
        present = [n for n in names if n in cat.messages["en"]]
        if len(present) < len(names):
            notes.append(f"pair {names[0]}…: checked {len(present)} of {len(names)} (others not loaded)")
        if len(present) < 2:
            continue
        for lang in LANGS:
            values = [comparable(cat, lang, n) for n in present if cat.get(lang, n) is not None]
            if len(values) < 2:
                continue
            if lang in differing and len(present) == len(names) and len(set(values)) == 1:
                errors.append(f"{lang}: {', '.join(present)} must not all be equal")
            if lang not in differing and len(set(values)) > 1:
                errors.append(f"{lang}: {', '.join(present)} must be equal: {sorted(set(values))}")


def check_spots(cat, errors):
    for name, lang, args, expected in SPOT_CHECKS:
        if name not in cat.messages["en"]:
            continue
        got = render(cat, name, lang, args)
        if got != expected:
            errors.append(f"{lang}/{name}{tuple(args)}: gives {got!r}, expected {expected!r}")


# Calls that put a text on the screen or read it to a screen reader. Their string literals must be
# catalogue texts: a literal there is a text that stays in one language.
VISIBLE_TEXT_CALL = re.compile(
    r"\b(?:setText|setWindowTitle|setToolTip|setPlaceholderText|setAccessibleName|setAccessibleDescription"
    r"|setStatusTip|setWhatsThis|setTitle|setLabelText|setHint|addAction|addTab|setTabText|addItem|showMessage"
    r"|QMessageBox::(?:information|warning|critical|question|about)|QFileDialog::get\w+|SmallDialogs::\w+|SnackBar::show"
    r"|new\s+(?:QLabel|QPushButton|QToolButton|QCheckBox|QRadioButton|QGroupBox|QAction|QMenu|QMessageBox|ElidedLabel))\s*\(")
STRING_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A word: two letters in a row. "A–Z", "0–9" and "%1 / %2" are not words.
WORD = re.compile(r"[^\W\d_]{2,}")
# Object, icon and property names ("refresh", "saveButton", "lock-open") are not shown.
IDENTIFIER = re.compile(r"[a-z][A-Za-z0-9_.:-]*")
# Literals that are no language's words, shown as they are:
SOURCE_TEXTS_ALLOWED = {
    "Olvarin",  # the product's name, in every language
    "OK",  # the same in every language
    "1Password", "Proton Pass",  # names of other products (the import dialogs' titles)
    "SHA256:...", "-----BEGIN OPENSSH PRIVATE KEY-----",  # the forms of SSH key fields, as hints
}
SOURCE_TEXT_PATTERNS_ALLOWED = [
    re.compile(r"https?://\S*"),  # an example address in a URL field
    re.compile(r"\*\.\w+"),  # a file dialog's filter
    re.compile(r"ssh-ed25519 AAAA[^ ]* user@host"),  # an example public key in the SSH key field
    re.compile(r"(?:GET|POST) /api/\S+\\n[A-Za-z-]+: "),  # an HTTP request shown as code
]


def visible_literal(text):
    """True when a string literal reads as words a person sees."""
    if text in SOURCE_TEXTS_ALLOWED or IDENTIFIER.fullmatch(text):
        return False
    if any(p.fullmatch(text) for p in SOURCE_TEXT_PATTERNS_ALLOWED):
        return False
    plain = re.sub(r"<[^>]*>|%\d+|\\[nt]", " ", text)
    return bool(WORD.search(plain))


def call_arguments(source, start):
    """The text between the parenthesis that opens at `start` and the one that closes it."""
    depth, i = 0, start
    while i < len(source):
        c = source[i]
        if c == '"':
            m = STRING_LITERAL.match(source, i)
            i = m.end() if m else i + 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return source[start + 1:i]
        i += 1
    return source[start + 1:]


def without_blocks(arguments):
    """The arguments without the bodies of lambdas given among them: what those do is not shown."""
    out, depth, i = [], 0, 0
    while i < len(arguments):
        c = arguments[i]
        if c == '"':
            m = STRING_LITERAL.match(arguments, i)
            end = m.end() if m else i + 1
            if depth == 0:
                out.append(arguments[i:end])
            i = end
            continue
        depth += (c == "{") - (c == "}")
        if depth == 0 and c != "}":
            out.append(c)
        i += 1
    return "".join(out)


def strip_comments(source):
    source = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), source, flags=re.S)
    return re.sub(r'//[^\n"]*(?:"[^\n"]*"[^\n"]*)*$', "", source, flags=re.M)


def check_sources(src, errors):
    """No literal visible text passed to a setter or a text-bearing widget in the sources."""
    for path in sorted(Path(src).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        source = strip_comments(path.read_text(encoding="utf-8"))
        for call in VISIBLE_TEXT_CALL.finditer(source):
            for literal in STRING_LITERAL.finditer(without_blocks(call_arguments(source, call.end() - 1))):
                if visible_literal(literal.group(1)):
                    line = source.count("\n", 0, call.start()) + 1
                    where = f"{path.relative_to(Path(src).parent)}:{line}"
                    errors.append(f"{where}: literal text {literal.group(0)} shown; take it from the catalogue")


def run_generator(cat, errors):
    generator = Path(__file__).resolve().parent / "gen_l10n.py"
    if not generator.exists():
        errors.append(f"{generator} not found")
        return
    with tempfile.TemporaryDirectory() as tmp:
        data, out = Path(tmp) / "data", Path(tmp) / "out"
        data.mkdir()
        out.mkdir()
        for lang in LANGS:
            merged = OrderedDict([("@@locale", lang)])
            merged.update(cat.messages[lang])
            (data / f"app_{lang}.json").write_text(json.dumps(merged, ensure_ascii=False, indent=2), encoding="utf-8")
        result = subprocess.run([sys.executable, str(generator), "--input", str(data), "--output", str(out)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            errors.append("gen_l10n.py rejects the merged catalogue:\n" + result.stdout + result.stderr)
        else:
            print("gen_l10n.py accepts the merged catalogue")


def main(argv):
    dirs = [a for a in argv[1:] if not a.startswith("-")] \
        or [str(Path(__file__).resolve().parent.parent / "src/app/l10n")]
    errors, notes = [], []
    cat = load(dirs, errors)
    check_english(cat, errors)
    partial_plurals = {}
    english_names = list(cat.messages["en"].keys())
    for lang in OTHER_LANGS:
        names = list(cat.messages[lang].keys())
        if names != english_names:
            missing = [n for n in english_names if n not in cat.messages[lang]]
            extra = [n for n in names if n not in cat.messages["en"]]
            if missing:
                errors.append(f"{lang}: missing {missing}")
            if extra:
                errors.append(f"{lang}: not declared in English {extra}")
            if not missing and not extra:
                errors.append(f"{lang}: messages not in the English order")
        for name, decl in cat.messages["en"].items():
            if name in cat.messages[lang]:
                check_translation(cat, lang, name, decl, cat.messages[lang][name], errors, partial_plurals)
    check_groups(cat, errors, notes)
    check_spots(cat, errors)
    warnings = []
    check_rules(cat, errors, warnings)
    if "--generate" in argv:
        run_generator(cat, errors)
    sources = [a.split("=", 1)[1] for a in argv[1:] if a.startswith("--src=")]
    if sources or not [a for a in argv[1:] if not a.startswith("-")]:
        for src in sources or [str(Path(__file__).resolve().parent.parent / "src")]:
            check_sources(src, errors)

    kinds = {}
    for decl in cat.messages["en"].values():
        k = english_kind(decl)
        if k == "plural" and decl.get("compact"):
            k = "plural (compact)"
        kinds[k] = kinds.get(k, 0) + 1
    print(f"{len(english_names)} messages in {len(dirs)} director{'y' if len(dirs) == 1 else 'ies'}: "
          + ", ".join(f"{v} {k}" for k, v in sorted(kinds.items())))
    for name, langs in sorted(partial_plurals.items()):
        print(f"plural only in {', '.join(langs)}: {name}")
    if "-v" in argv:
        for n in notes:
            print("note:", n)
    for w in warnings:
        print("warning:", w)
    for e in errors:
        print("ERROR:", e)
    print("OK" if not errors else f"{len(errors)} error(s)")
    return 0 if not errors else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
