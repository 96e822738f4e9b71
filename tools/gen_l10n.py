#!/usr/bin/env python3
"""Generates the message catalogue's C++ classes from src/app/l10n/app_<lang>.json.

Data format
-----------
One JSON file per language: app_de.json, app_en.json, app_es.json, app_fr.json, app_it.json,
app_pt.json. The first key of each file is "@@locale" with the language code; every key that
starts with "@@" (e.g. "@@comment") is ignored otherwise. Entries keep the order of the message
tables; the generated classes follow the order of the English file.

Placeholders are written {1}, {2}, {3}: the first, second and third argument. Any other brace is
literal text. JSON's own escapes give line breaks (\\n) and double quotes (\\").

English declares every message:
    plain text             "name": "text"
    with arguments         "name": {"args": ["label:text", "ms:int"], "text": "{1}: {2}ms"}
    plural                 "name": {"args": ["count:int"],
                                    "plural": {"zero": "No folders", "one": "{1} folder",
                                               "other": "{1} folders"}}
                           ("zero" only where the message has a zero form)
    plural, compact count  the same plus "compact": true: the count is written in the short
                           compact decimal format of the catalogue's language ("1.2K").
An argument is "<name>:int" or "<name>:text"; the name becomes the C++ parameter name. The count
of a plural message is its first int argument, or the int argument that "count": "<name>" names
("Page {1}/{2} · {3} entries" counts its third argument).

The other languages give only texts:
    plain or with arguments   "name": "Text"
    plural                    "name": {"one": "...", "other": "..."}  (plus "zero" where English
                              has one)
A message may be plural in some languages only: a translation may give forms ({"one", "other"})
for an English message that has an int argument and a single text, and a plain string for an
English plural message; that language then chooses its form by the count (or uses one text for
every count). The C++ signature is the same in every language.

Checks (any failure prints every problem and exits with status 1, which fails the build):
  - all six files exist; each has every English name and no other;
  - a translation has exactly the forms English has (or one/other when it is plural only there);
  - every form keeps the placeholders of the corresponding English form (the same placeholders,
    each as often as in English), at any place;
  - every form ends with the same punctuation as the English text: a full stop, a question mark,
    an exclamation mark, a colon, an ellipsis ("…" or "..."), or none;
  - where the English text names "Olvarin", so does every translation;
  - no text is empty.

Output: app_localizations.h and app_localizations.cpp with the abstract AppLocalizations (one
virtual per message), AppLocalizationsDe ... AppLocalizationsPt, lookupAppLocalizations,
AppLocalizationsDelegate, and appLocalizationsSamples(), which calls every message with sample
arguments so that tests cover every message, those added later included.
"""

import argparse
import json
import os
import re
import sys

LANGUAGES = ["de", "en", "es", "fr", "it", "pt"]
FORMS = ["zero", "one", "other"]
PLACEHOLDER = re.compile(r"\{([1-9])\}")
IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9]*$")
RESERVED = {"of", "catalogueLocale", "delegate", "supportedLocales"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "continue", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "not", "operator", "or", "private",
    "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
    "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "while", "xor", "signals",
    "slots", "emit", "foreach",
}
SAMPLE_COUNTS = [0, 1, 2, 5, 1000000, -1]


class CatalogueError(Exception):
    pass


class Message:
    def __init__(self, name, args, text=None, forms=None, compact=False, count=None):
        self.name = name
        self.count = count          # the name of the int argument that chooses the form, or None
        self.args = args            # [(name, "int" | "text")]
        self.text = text            # English single text, or None when plural in English
        self.forms = forms          # English forms {form: text}, or None
        self.compact = compact
        self.translations = {}      # lang -> str or {form: text}

    def count_index(self):
        for i, (name, kind) in enumerate(self.args):
            if kind == "int" and (self.count is None or name == self.count):
                return i
        return None

    def english_texts(self):
        return list(self.forms.values()) if self.forms else [self.text]

    def is_plural_anywhere(self):
        return self.forms is not None or any(isinstance(t, dict) for t in self.translations.values())


def punctuation(text):
    if text.endswith("…") or text.endswith("..."):
        return "an ellipsis"
    return {".": "a full stop", "?": "a question mark", "!": "an exclamation mark",
            ":": "a colon"}.get(text[-1:], "no final punctuation")


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def reject_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise CatalogueError(f"duplicate key \"{key}\"")
        seen[key] = value
    return seen


def read_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f, object_pairs_hook=reject_duplicates)
    except (OSError, ValueError, CatalogueError) as e:
        raise CatalogueError(f"{path}: {e}")
    if not isinstance(data, dict):
        raise CatalogueError(f"{path}: the top level must be an object")
    return data


def parse_english(data, errors):
    messages = []
    for name, value in data.items():
        if name.startswith("@@"):
            continue
        where = f"app_en.json: {name}"
        if not IDENTIFIER.match(name) or name in RESERVED or name in CPP_KEYWORDS:
            errors.append(f"{where}: not a usable message name (lowerCamelCase identifier)")
            continue
        if isinstance(value, str):
            message = Message(name, [], text=value)
        elif isinstance(value, dict):
            unknown = set(value) - {"args", "text", "plural", "compact", "count"}
            if unknown:
                errors.append(f"{where}: unknown keys {sorted(unknown)}")
                continue
            args = []
            arg_ok = True
            for declared in value.get("args", []):
                parts = declared.split(":") if isinstance(declared, str) else []
                if (len(parts) != 2 or parts[1] not in ("int", "text")
                        or not IDENTIFIER.match(parts[0]) or parts[0] in CPP_KEYWORDS):
                    errors.append(f"{where}: bad argument \"{declared}\" (expected \"name:int\" "
                                  "or \"name:text\")")
                    arg_ok = False
                    continue
                if parts[0] in [a for a, _ in args]:
                    errors.append(f"{where}: argument \"{parts[0]}\" declared twice")
                    arg_ok = False
                args.append((parts[0], parts[1]))
            if not arg_ok:
                continue
            if ("text" in value) == ("plural" in value):
                errors.append(f"{where}: give either \"text\" or \"plural\"")
                continue
            if "text" in value:
                if not isinstance(value["text"], str):
                    errors.append(f"{where}: \"text\" must be a string")
                    continue
                if value.get("compact"):
                    errors.append(f"{where}: \"compact\" needs a plural message")
                    continue
                message = Message(name, args, text=value["text"], count=value.get("count"))
            else:
                forms = value["plural"]
                if (not isinstance(forms, dict) or not {"one", "other"} <= set(forms)
                        or not set(forms) <= set(FORMS)
                        or not all(isinstance(t, str) for t in forms.values())):
                    errors.append(f"{where}: \"plural\" needs \"one\" and \"other\" texts "
                                  "(and \"zero\" where the message has one), nothing else")
                    continue
                message = Message(name, args, forms={f: forms[f] for f in FORMS if f in forms},
                                  compact=bool(value.get("compact", False)), count=value.get("count"))
                if message.count_index() is None:
                    errors.append(f"{where}: " + ("\"count\" must name an int argument" if message.count
                                                  else "a plural message needs an int argument"))
                    continue
        else:
            errors.append(f"{where}: expected a string or an object")
            continue
        if message.count is not None and (message.count, "int") not in message.args:
            errors.append(f"{where}: \"count\" must name an int argument")
            continue
        declared = {str(i + 1) for i in range(len(message.args))}
        used = set()
        for text in message.english_texts():
            if not text:
                errors.append(f"{where}: empty text")
            used |= set(placeholders(text))
        if not used <= declared:
            errors.append(f"{where}: placeholders {sorted(used - declared)} have no argument")
        if declared - used:
            errors.append(f"{where}: arguments {sorted(declared - used)} never used")
        messages.append(message)
    return messages


def check_form(where, text, reference, errors):
    if not text:
        errors.append(f"{where}: empty text")
        return
    if placeholders(text) != placeholders(reference):
        errors.append(f"{where}: placeholders {placeholders(text)} differ from English "
                      f"{placeholders(reference)} (\"{reference}\")")
    if punctuation(text) != punctuation(reference):
        errors.append(f"{where}: ends with {punctuation(text)}, English with "
                      f"{punctuation(reference)} (\"{reference}\")")
    if "Olvarin" in reference and "Olvarin" not in text:
        errors.append(f"{where}: drops the product name \"Olvarin\"")


def parse_translation(lang, data, messages, errors):
    by_name = {m.name: m for m in messages}
    for name, value in data.items():
        if name.startswith("@@"):
            continue
        where = f"app_{lang}.json: {name}"
        message = by_name.get(name)
        if message is None:
            errors.append(f"{where}: unknown message (not in app_en.json)")
            continue
        if isinstance(value, str):
            reference = message.forms["other"] if message.forms else message.text
            check_form(where, value, reference, errors)
            message.translations[lang] = value
        elif isinstance(value, dict):
            if not all(isinstance(t, str) for t in value.values()):
                errors.append(f"{where}: every form must be a string")
                continue
            if message.forms:
                expected = set(message.forms)
            elif message.count_index() is not None:
                expected = {"one", "other"}
            else:
                errors.append(f"{where}: plural forms, but the message has no int argument")
                continue
            if set(value) != expected:
                missing = sorted(expected - set(value), key=FORMS.index)
                extra = sorted(set(value) - expected)
                if missing:
                    errors.append(f"{where}: missing form(s) {missing}")
                if extra:
                    errors.append(f"{where}: unknown form(s) {extra}")
                continue
            for form in FORMS:
                if form in value:
                    reference = message.forms[form] if message.forms else message.text
                    check_form(f"{where} ({form})", value[form], reference, errors)
            message.translations[lang] = {f: value[f] for f in FORMS if f in value}
        else:
            errors.append(f"{where}: expected a string or an object of plural forms")
    for message in messages:
        if message.name not in data:
            errors.append(f"app_{lang}.json: {message.name}: missing")


def load(input_dir):
    errors = []
    files = {}
    for lang in LANGUAGES:
        path = os.path.join(input_dir, f"app_{lang}.json")
        if not os.path.exists(path):
            errors.append(f"{path}: missing (every language needs its file)")
            continue
        data = read_file(path)
        if data.get("@@locale") != lang:
            errors.append(f"{path}: \"@@locale\" must be \"{lang}\"")
        files[lang] = data
    for entry in sorted(os.listdir(input_dir)):
        match = re.match(r"^app_(.+)\.json$", entry)
        if match and match.group(1) not in LANGUAGES:
            errors.append(f"{entry}: unsupported language \"{match.group(1)}\"")
    if "en" not in files:
        raise CatalogueError("\n".join(errors))
    messages = parse_english(files["en"], errors)
    for message in messages:
        message.translations["en"] = message.forms if message.forms else message.text
    for lang in LANGUAGES:
        if lang != "en" and lang in files:
            parse_translation(lang, files[lang], messages, errors)
    if errors:
        raise CatalogueError("\n".join(errors))
    return messages


# ---------------------------------------------------------------------------------------------
# Code generation

def cpp_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif code < 0x20 or code == 0x7f:
            out.append(f"\\u{code:04x}")
        elif code < 0x80:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return f'QStringLiteral("{"".join(out)}")'


def class_name(lang):
    return "AppLocalizations" + lang.capitalize()


def parameters(message):
    params = []
    for name, kind in message.args:
        params.append(f"int {name}" if kind == "int" else f"const QString &{name}")
    return ", ".join(params)


def render(message, text):
    """A C++ expression that builds text from the message's arguments."""
    pieces = []
    pos = 0
    for match in PLACEHOLDER.finditer(text):
        if match.start() > pos:
            pieces.append(cpp_literal(text[pos:match.start()]))
        index = int(match.group(1)) - 1
        name, kind = message.args[index]
        if kind == "text":
            pieces.append(name)
        elif message.compact and index == message.count_index():
            pieces.append(f"compactNumber(catalogueLocale(), {name})")
        else:
            pieces.append(f"QString::number({name})")
        pos = match.end()
    if pos < len(text):
        pieces.append(cpp_literal(text[pos:]))
    if not pieces:
        return "QString()"
    if len(pieces) == 1 and pieces[0].startswith("QStringLiteral"):
        return pieces[0]
    return "QString(" + pieces[0] + ")" + "".join(" + " + p for p in pieces[1:])


def body(message, value):
    if isinstance(value, str):
        return [f"    return {render(message, value)};"]
    count = message.args[message.count_index()][0]
    has_zero = "true" if "zero" in value else "false"
    lines = [f"    switch (pluralForm(catalogueLocale(), {count}, {has_zero})) {{"]
    if "zero" in value:
        lines.append(f"    case PluralForm::Zero:\n        return {render(message, value['zero'])};")
    lines.append(f"    case PluralForm::One:\n        return {render(message, value['one'])};")
    lines.append("    default:\n"
                 f"        return {render(message, value['other'])};")
    lines.append("    }")
    return lines


def generate_header(messages):
    out = ["// Generated by tools/gen_l10n.py from src/app/l10n/app_<lang>.json; do not edit.",
           "#pragma once", "",
           "#include <QFuture>", "#include <QList>", "#include <QLocale>", "#include <QString>",
           "#include <QStringList>", "", "#include <memory>", "",
           "class QObject;", "",
           "// The message catalogue of one language. Immutable; shared between screens.",
           "class AppLocalizations", "{", "public:",
           "    explicit AppLocalizations(const QString &catalogueLocale);",
           "    virtual ~AppLocalizations();",
           "    AppLocalizations(const AppLocalizations &) = delete;",
           "    AppLocalizations &operator=(const AppLocalizations &) = delete;", "",
           "    // The catalogue of the nearest LocalizationScope above context (a widget or any",
           "    // object in its parent chain). Fetch it when rendering; it changes with the language.",
           "    // Throws StateError when context has no scope above it (a programming error).",
           "    static std::shared_ptr<const AppLocalizations> of(const QObject *context);", "",
           "    // \"de\", \"en\", \"es\", \"fr\", \"it\" or \"pt\": the locale of plural forms and compact numbers.",
           "    QString catalogueLocale() const { return m_catalogueLocale; }", ""]
    for message in messages:
        const = " const = 0;"
        out.append(f"    virtual QString {message.name}({parameters(message)}){const}")
    out += ["", "private:", "    const QString m_catalogueLocale;", "};", ""]
    for lang in LANGUAGES:
        name = class_name(lang)
        out += [f"class {name} final : public AppLocalizations", "{", "public:",
                f"    {name}();", ""]
        for message in messages:
            out.append(f"    QString {message.name}({parameters(message)}) const override;")
        out += ["};", ""]
    out += [
        "// A new catalogue for the locale's language; throws UnsupportedLocaleError for a language",
        "// outside the six. The name is a locale's text form (\"fr\", \"pt_BR\", \"de-DE\").",
        "std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString &localeName);",
        "std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale &locale);", "",
        "// The loader that a LocalizationScope asks for the catalogue of its locale.",
        "class AppLocalizationsDelegate", "{", "public:",
        "    // The language codes of the six catalogues, in their fixed order.",
        "    static QStringList supportedLocales();",
        "    bool isSupported(const QString &localeName) const;",
        "    bool isSupported(const QLocale &locale) const;",
        "    // Already finished when returned.",
        "    QFuture<std::shared_ptr<const AppLocalizations>> load(const QString &localeName) const;",
        "    QFuture<std::shared_ptr<const AppLocalizations>> load(const QLocale &locale) const;",
        "    bool shouldReload(const AppLocalizationsDelegate &) const { return false; }",
        "};", "",
        "// One call of a message with sample arguments, for tests that walk the whole catalogue.",
        "// expectedFills are the argument texts that every form of the message shows.",
        "struct AppLocalizationsSample", "{", "    QString name;", "    QString text;",
        "    QStringList expectedFills;", "};", "",
        "QList<AppLocalizationsSample> appLocalizationsSamples(const AppLocalizations &l);", ""]
    return "\n".join(out)


def sample_calls(message):
    """[(C++ argument list, [fill expressions])] for the sample calls of one message."""
    texts = message.english_texts()
    in_all_forms = set(placeholders(texts[0]))
    for text in texts[1:]:
        in_all_forms &= set(placeholders(text))
    counts = SAMPLE_COUNTS if message.is_plural_anywhere() else [None]
    count_index = message.count_index()
    calls = []
    for count in counts:
        args, fills = [], []
        for i, (name, kind) in enumerate(message.args):
            if kind == "text":
                value = cpp_literal(f"\u2039a{i + 1}\u203a")
            elif count is not None and i == count_index:
                value = str(count)
            else:
                value = str(1000000 + i)
            args.append(value)
            if str(i + 1) not in in_all_forms:
                continue
            if kind == "text":
                fills.append(value)
            elif message.compact and i == count_index:
                fills.append(f"compactNumber(l.catalogueLocale(), {value})")
            else:
                fills.append(f"QString::number({value})")
        calls.append((", ".join(args), fills))
    return calls


def generate_source(messages):
    out = ["// Generated by tools/gen_l10n.py from src/app/l10n/app_<lang>.json; do not edit.",
           '#include "l10n/app_localizations.h"', "",
           '#include "core/l10n/compact_number.h"', '#include "core/l10n/locale_code.h"',
           '#include "core/l10n/plural_form.h"', '#include "core/l10n/unsupported_locale_error.h"',
           "", "#include <QFuture>", "",
           "AppLocalizations::AppLocalizations(const QString &catalogueLocale)",
           "    : m_catalogueLocale(catalogueLocale)", "{", "}", "",
           "AppLocalizations::~AppLocalizations() = default;", ""]
    for lang in LANGUAGES:
        name = class_name(lang)
        out += [f"{name}::{name}()", f"    : AppLocalizations(QStringLiteral(\"{lang}\"))",
                "{", "}", ""]
        for message in messages:
            out.append(f"QString {name}::{message.name}({parameters(message)}) const")
            out.append("{")
            out += body(message, message.translations[lang])
            out += ["}", ""]
    out += ["std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString &localeName)",
            "{", "    const QString language = languageSubtag(localeName);"]
    for lang in LANGUAGES:
        out += [f"    if (language == QLatin1String(\"{lang}\"))",
                f"        return std::make_shared<{class_name(lang)}>();"]
    out += ["    // The error names the locale in its text form, subtags joined by \"_\".",
            "    throw UnsupportedLocaleError(QString(localeName).replace(QLatin1Char('-'), QLatin1Char('_')));",
            "}", "",
            "std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale &locale)",
            "{", "    return lookupAppLocalizations(localeText(locale));", "}", "",
            "QStringList AppLocalizationsDelegate::supportedLocales()", "{",
            "    return {" + ", ".join(f'QStringLiteral("{l}")' for l in LANGUAGES) + "};",
            "}", "",
            "bool AppLocalizationsDelegate::isSupported(const QString &localeName) const", "{",
            "    return supportedLocales().contains(languageSubtag(localeName));", "}", "",
            "bool AppLocalizationsDelegate::isSupported(const QLocale &locale) const", "{",
            "    return isSupported(localeText(locale));", "}", "",
            "QFuture<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(",
            "    const QString &localeName) const", "{",
            "    return QtFuture::makeReadyFuture(lookupAppLocalizations(localeName));", "}", "",
            "QFuture<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(",
            "    const QLocale &locale) const", "{",
            "    return load(localeText(locale));", "}", "",
            "QList<AppLocalizationsSample> appLocalizationsSamples(const AppLocalizations &l)",
            "{", "    QList<AppLocalizationsSample> samples;"]
    for message in messages:
        for args, fills in sample_calls(message):
            out.append(f"    samples.append({{QStringLiteral(\"{message.name}\"), "
                       f"l.{message.name}({args}), {{{', '.join(fills)}}}}});")
    out += ["    return samples;", "}", ""]
    return "\n".join(out)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", required=True, help="directory with app_<lang>.json")
    parser.add_argument("--output", required=True, help="directory for the generated files")
    options = parser.parse_args()
    try:
        messages = load(options.input)
    except CatalogueError as e:
        for line in str(e).splitlines():
            print(f"gen_l10n: error: {line}", file=sys.stderr)
        print("gen_l10n: the message catalogue is inconsistent; nothing generated", file=sys.stderr)
        return 1
    os.makedirs(options.output, exist_ok=True)
    write_if_changed(os.path.join(options.output, "app_localizations.h"), generate_header(messages))
    write_if_changed(os.path.join(options.output, "app_localizations.cpp"), generate_source(messages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
