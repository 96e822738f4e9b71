/*
 * Checks the messages of the six languages: how arguments are filled in, which plural form a count
 * picks, how large counts are shortened, and that fixed or shared wording stays as it is. Small
 * tables call single messages on a catalogue from lookupAppLocalizations, or call pluralForm and
 * compactNumber directly. The last three tests work on appLocalizationsSamples instead, which
 * pairs message names with texts made from sample arguments, so they can reach messages by name
 * and loop over them.
 */
#include "core/l10n/compact_number.h"
#include "core/l10n/plural_form.h"
#include "l10n/app_localizations.h"
#include "test_main/olvarin_test.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The order matters: fixedTranslationsAreKept_data reads its arrays of titles and logins with the
// index of this list. A language added here needs an entry at the same place in both.
const QStringList kLanguages{"de", "en", "es", "fr", "it", "pt"};

// Every text a message gives for the sample arguments, joined; equal for equal messages.
QMap<QString, QString> textsByName(const AppLocalizations &l)
{
    QMap<QString, QString> texts;
    // A name can come up in several samples, so each text is appended and not assigned. Each one
    // ends in a newline, which means that even a single text carries one at its end; callers have
    // to strip it or add it to what they expect.
    for (const AppLocalizationsSample &sample : appLocalizationsSamples(l))
        texts[sample.name] += sample.text + QLatin1Char('\n');
    return texts;
}

} // namespace

// No test here installs a Qt translator, so the expected texts must not depend on Qt's translation
// files.
class TestMessageCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholdersTakeTextUnchangedAndIntegersAsPlainDigits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "Internal" << 42 << "Internal: 42ms";
        // French has a no-break space before the colon and another before the unit, where English
        // has none: "Internal: 42ms".
        QTest::newRow("fr space before the colon") << "fr"
                                                   << "Interne" << 42 << "Interne\u00a0: 42\u00a0ms";
        // A count inside a message keeps plain digits, unlike LocaleFormat::number, which would
        // group a million with dots in German.
        QTest::newRow("no grouping") << "de"
                                     << "Intern" << 1000000 << "Intern: 1000000\u00a0ms";
        QTest::newRow("negative") << "en"
                                  << "External" << -7 << "External: -7ms";
        // The label itself looks like placeholders and an escape; "\\n" is a backslash and an n.
        // Filling the arguments one after the other over the same string could replace a marker
        // that came in with the label, so this row demands that inserted text is not scanned
        // again.
        QTest::newRow("text kept as is") << "en"
                                         << "{2} %1 \\n"
                                         << 5 << "{2} %1 \\n: 5ms";
    }
    void placeholdersTakeTextUnchangedAndIntegersAsPlainDigits()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(int, ms);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(language)->connectivityLatency(label, ms), expected);
    }

    // hasZero tells whether the message has a text of its own for zero. It is looked at first for
    // a count of 0; only without it does the language's rule decide. So French 0 gives Zero with
    // the flag and One without it.
    void pluralFormFollowsZeroFormOneThenCldrRules_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasZero");
        QTest::addColumn<PluralForm>("expected");
        for (const QString &language : kLanguages) {
            // addRow formats its name like printf and needs a char pointer. The byte array is a
            // named variable so that the pointer stays valid for the rows below.
            const QByteArray l = language.toLatin1();
            QTest::addRow("%s zero form for 0", l.data()) << language << 0 << true << PluralForm::Zero;
            // A zero form must not affect other counts, so the flag is set here while the count is
            // 1.
            QTest::addRow("%s one for 1", l.data()) << language << 1 << true << PluralForm::One;
            QTest::addRow("%s other for 2", l.data()) << language << 2 << false << PluralForm::Other;
            // CLDR knows a separate "many" form for a million in Spanish, French, Italian and
            // Portuguese. Here such a count is expected to give Other, like 2.
            QTest::addRow("%s other for a million", l.data()) << language << 1000000 << false << PluralForm::Other;
            // The rule is the catalogue language's ("pt"), whatever country its wording follows.
            const bool zeroIsOne = language == "fr" || language == "pt";
            // The parentheses around the choice are needed: << binds tighter than ?:, so without
            // them zeroIsOne itself would go into the row.
            QTest::addRow("%s 0 without zero form", l.data())
                << language << 0 << false << (zeroIsOne ? PluralForm::One : PluralForm::Other);
        }
        // Only the number 1 is singular in English; a last digit of 1 does not count.
        QTest::newRow("en 21") << "en" << 21 << false << PluralForm::Other;
        // In French the singular covers 0 and 1 and ends before 2.
        QTest::newRow("fr 2") << "fr" << 2 << true << PluralForm::Other;
    }
    void pluralFormFollowsZeroFormOneThenCldrRules()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(bool, hasZero);
        QFETCH(PluralForm, expected);
        QCOMPARE(pluralForm(language, count, hasZero), expected);
    }

    // The same rules seen through a real message. It has no zero text in the languages tried with
    // 0, so 0 falls to the language's rule: "0 days" and "0 Tagen" are plural, "0 jour" and "0
    // dia" singular.
    void pluralFormsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en one") << "en" << 1 << "Expires in 1 day";
        QTest::newRow("en other for 0") << "en" << 0 << "Expires in 0 days";
        QTest::newRow("es one") << "es" << 1 << QString::fromUtf8("Caduca en 1 día");
        QTest::newRow("it one") << "it" << 1 << "Scade tra 1 giorno";
        QTest::newRow("it other") << "it" << 2 << "Scade tra 2 giorni";
        QTest::newRow("de one") << "de" << 1 << QString::fromUtf8("Läuft in 1 Tag ab");
        QTest::newRow("de other for 0") << "de" << 0 << QString::fromUtf8("Läuft in 0 Tagen ab");
        QTest::newRow("fr one for 0") << "fr" << 0 << "Expire dans 0 jour";
        QTest::newRow("fr other") << "fr" << 3 << "Expire dans 3 jours";
        QTest::newRow("pt one for 0") << "pt" << 0 << "Expira em 0 dia";
        QTest::newRow("pt one") << "pt" << 1 << "Expira em 1 dia";
        // The million appears in plain digits and takes the same noun form as any other plural
        // count.
        QTest::newRow("pt other for a million") << "pt" << 1000000 << "Expira em 1000000 dias";
    }
    void pluralFormsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, days);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(language)->loginPasswordExpirySoon(days), expected);
    }

    // Whether a message varies with its count is up to each catalogue. English and German use one
    // wording for 1 and for more, while Italian changes the ending from "selezionato" to
    // "selezionati", so the plural choice cannot be decided once for all languages.
    void messagesPluralInSomeLanguagesOnly_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en one text for 1") << "en" << 1 << "1 selected";
        QTest::newRow("de one text for 1") << "de" << 1 << QString::fromUtf8("1 ausgewählt");
        QTest::newRow("it one") << "it" << 1 << "1 selezionato";
        QTest::newRow("it other") << "it" << 5 << "5 selezionati";
        QTest::newRow("fr one for 0") << "fr" << 0 << QString::fromUtf8("0 sélectionné");
    }
    void messagesPluralInSomeLanguagesOnly()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(language)->bulkSelected(count), expected);
    }

    // The count of "Page 1/5 · 3 entries" is its last argument, not the page.
    void pluralCountedByANamedArgument_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("expected");
        // Page and entry count are chosen to need different forms. Here the page is 2 and the
        // count 1, so a plural taken from the page would read "1 entries"; the next row turns this
        // round with page 1 and 3 entries.
        QTest::newRow("en one entry on page 2") << "en" << 2 << 1 << QString::fromUtf8("Page 2/5 · 1 entry");
        QTest::newRow("en entries on page 1") << "en" << 1 << 3 << QString::fromUtf8("Page 1/5 · 3 entries");
        QTest::newRow("de one entry on page 3") << "de" << 3 << 1 << QString::fromUtf8("Seite 3/5 · 1 Eintrag");
        // No entries take the singular in French: "0 entrée".
        QTest::newRow("fr no entry") << "fr" << 1 << 0 << QString::fromUtf8("Page 1/5 · 0 entrée");
    }
    void pluralCountedByANamedArgument()
    {
        QFETCH(QString, language);
        QFETCH(int, page);
        QFETCH(int, entries);
        QFETCH(QString, expected);
        // The middle argument is the number of pages, fixed at 5 in the expected texts.
        QCOMPARE(lookupAppLocalizations(language)->auditLogPageInfo(page, 5, entries), expected);
    }

    // A shortened number keeps two significant digits here: 1234 / 1000 = 1.234 becomes "1.2K",
    // and 1500000 becomes "1.5M". Decimal sign, spacing and letter follow the language, so French
    // writes a comma, a no-break space and a small k.
    void compactNumbersComeFromIcu_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en" << 1234 << "1.2K";
        QTest::newRow("fr no-break space") << "fr" << 1234 << QString::fromUtf8("1,2\u00a0k");
        QTest::newRow("en million") << "en" << 1500000 << "1.5M";
        // 999 is the last value before thousands begin and must come out unshortened in each
        // language.
        for (const QString &language : kLanguages)
            QTest::addRow("%s below 1000", qPrintable(language)) << language << 999 << "999";
    }
    void compactNumbersComeFromIcu()
    {
        QFETCH(QString, language);
        QFETCH(int, value);
        QFETCH(QString, expected);
        QCOMPARE(compactNumber(language, value), expected);
    }

    // This message shows its count through the compact form, not as plain digits like the expiry
    // message: 1234 reads "1.2K". The noun still needs the right plural form, so the rows cover
    // both together.
    void pendingWritesUseTheCompactCount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en one") << "en" << 1 << "1 change pending sync";
        QTest::newRow("en other") << "en" << 2 << "2 changes pending sync";
        QTest::newRow("en compact") << "en" << 1234 << "1.2K changes pending sync";
        // The sign does not matter for the plural: -1 takes the singular "change", as 1 does, and
        // the minus stays in the text.
        QTest::newRow("en negative one") << "en" << -1 << "-1 change pending sync";
        QTest::newRow("fr compact") << "fr" << 1234
                                    << QString::fromUtf8("1,2\u00a0k modifications en attente de synchronisation");
        QTest::newRow("fr zero takes the one form") << "fr" << 0 << "0 modification en attente de synchronisation";
        QTest::newRow("de one") << "de" << 1 << QString::fromUtf8("1 Änderung wartet auf Synchronisierung");
        // 999 stays in full in Spanish, Italian and Portuguese as well, with the noun in the
        // plural.
        QTest::newRow("es 999") << "es" << 999 << "999 cambios pendientes";
        QTest::newRow("it 999") << "it" << 999 << "999 modifiche in attesa";
        QTest::newRow("pt 999") << "pt" << 999 << QString::fromUtf8("999 alterações pendentes de sincronização");
    }
    void pendingWritesUseTheCompactCount()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(language)->vaultPendingWrites(count), expected);
    }

    // Translations that the product fixes, word for word, as one voice per language has them.
    void fixedTranslationsAreKept_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Adds one row named after language and message, so a failure tells which translation
        // moved. The text is given as UTF-8 and without the newline that textsByName adds.
        const auto row = [](const char *language, const char *name, const char *text) {
            QTest::addRow("%s %s", language, name) << language << name << QString::fromUtf8(text);
        };
        // Some labels must read the same in each language as in English. Their expected text is
        // taken from the English catalogue, so a change there has to be made in the other
        // languages too.
        const QMap<QString, QString> english = textsByName(*lookupAppLocalizations("en"));
        const char *titles[] = {"Tresor", "Vault", "Bóveda", "Coffre", "Cassaforte", "Cofre"};
        const char *logins[] = {"Zugangsdaten", "Logins", "Credenciales", "Identifiants", "Login", "Credenciais"};
        // titles and logins are read at the index of kLanguages: i = 2 is "es" and gives "Bóveda"
        // and "Credenciales".
        for (int i = 0; i < kLanguages.size(); ++i) {
            const QByteArray language = kLanguages[i].toLatin1();
            row(language, "vaultTitle", titles[i]);
            row(language, "vaultLogins", logins[i]);
            for (const char *name : {"vaultFieldCardCvv", "vaultFieldTotp", "vaultFieldUris", "twoFactorCodeHint",
                                     "twoFactorWebAuthn", "twoFactorYubiKey"}) {
                // chopped(1) drops the newline that textsByName put at the end, since the test
                // adds it again. It needs at least one character, so each name in the list above
                // must exist in the English samples.
                row(language, name, english.value(name).chopped(1).toUtf8());
            }
        }
        // Two messages about copying that differ on purpose in the table: this one has the article
        // "die", the next one does not. Making them equal would break one of the rows.
        row("de", "commonCopied", "In die Zwischenablage kopiert");
        row("de", "vaultCopied", "In Zwischenablage kopiert");
        row("de", "twoFactorSubmit", "Verifizieren");
        row("de", "vaultRepromptVerify", "Bestätigen");
        row("de", "lanDiscoveryNoResults",
            "Keine Olvarin-Server erkannt. Stellen Sie sicher, dass sich der Server im selben LAN befindet.");
        row("de", "lanDiscoverySubtitle", "Olvarin-Server im lokalen Netzwerk automatisch erkennen (Bonjour/mDNS)");
        // "‹a1›" is the sample text that stands in for the message's argument, so the row fixes
        // the words around it and also the place of the argument.
        row("de", "connectivityUnavailable", "‹a1›: nicht erreichbar");
        row("pt", "connectivityUnavailable", "‹a1›: inacessível");
        // French puts a no-break space before the colon. Further down, the question mark takes the
        // narrow one, U+202F; mixing them up fails the row although both look like a space.
        row("fr", "connectivityUnavailable", "‹a1›\u00a0: injoignable");
        row("fr", "connectivityBestUrl", "URL recommandée\u00a0: ‹a1›");
        row("fr", "vaultUriError", "Erreur d’ouverture\u00a0: ‹a1›");
        row("fr", "vaultAttachmentDeleteConfirm", "Supprimer cette pièce jointe\u202f?");
        row("es", "vaultAttachments", "Archivos adjuntos");
        row("it", "vaultCollections", "Collezioni");
        row("it", "vaultNewItem", "Nuovo elemento");
        row("it", "vaultFieldUsername", "Nome utente");
        row("it", "loginPasswordLabel", "Password master");
        row("it", "lockScreenPasswordLabel", "Password master");
        row("it", "loginEmailLabel", "Email");
    }
    void fixedTranslationsAreKept()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The whole joined string is compared, so this suits only messages with a single sample; a
        // second one would add another line. An unknown name gives an empty string, which cannot
        // equal a text that ends in a newline, so a renamed message fails too.
        QCOMPARE(textsByName(*lookupAppLocalizations(language)).value(name), expected + QLatin1Char('\n'));
    }

    // Walks every message of every language with sample arguments, so that messages added
    // later are covered too.
    void everyMessageGivesATextWithEveryArgumentFilled()
    {
        // Matches a marker that was left in the text, such as "{0}", with exactly one digit
        // between the braces.
        const QRegularExpression unfilled(QStringLiteral("\\{[0-9]\\}"));
        QStringList englishNames;
        for (const AppLocalizationsSample &sample : appLocalizationsSamples(*lookupAppLocalizations("en")))
            englishNames.append(sample.name);
        // Makes sure that the samples are there at all. With empty lists the loops below would
        // have nothing to check and the comparison of names would still hold.
        QVERIFY(englishNames.contains(QStringLiteral("connectivityLatency")));
        for (const QString &language : kLanguages) {
            const auto samples = appLocalizationsSamples(*lookupAppLocalizations(language));
            QStringList names;
            for (const AppLocalizationsSample &sample : samples) {
                names.append(sample.name);
                // Language, name and text go into the failure message, because one run covers them
                // all and there are no table rows to tell them apart.
                const QString where = language + QLatin1Char(' ') + sample.name + QStringLiteral(": ") + sample.text;
                QVERIFY2(!sample.text.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(!sample.text.contains(unfilled), qPrintable(where));
                // The search for markers cannot see an argument that a translation left out
                // altogether. Each expected fill must therefore turn up in the text: a latency
                // message without its number has no marker left, but fails here.
                for (const QString &fill : sample.expectedFills)
                    QVERIFY2(sample.text.contains(fill), qPrintable(where + " lacks " + fill));
            }
            // Comparing the lists, not sets, asks for the same names in the same order and equally
            // often. A language that lacks a message or has an extra one fails.
            QCOMPARE(names, englishNames);
        }
    }

    // Each group names messages that must read the same within one language, for instance the
    // cancel buttons of several screens. The wording may differ between languages. Changing one of
    // these translations means changing the rest of its group in that language as well.
    void groupsOfEqualMessagesAgreeInEveryLanguage_data()
    {
        QTest::addColumn<QStringList>("names");
        const QList<QStringList> groups = {
            {"auditLogPageTitle", "auditLogSettingsTitle"},
            {"commonCancel", "emailAliasCancel", "passkeyCancel", "secretsCancel", "vaultRepromptCancel"},
            {"statsTypeCard", "vaultCards"},
            {"cloudBackupConnect", "thirdPartyConnect"},
            {"cloudBackupConnected", "thirdPartyConnected"},
            {"commonCopy", "emailAliasCopy", "emergencyTokenCopy", "secretsTokenCopy"},
            {"passkeyConfirm", "secretsCreate"},
            {"bulkDeleteForever", "trashDeleteForever"},
            {"devicesPageTitle", "devicesSettingsTitle"},
            {"emergencyAccessSettingsTitle", "emergencyPageTitle"},
            {"cloudBackupDisconnectTitle", "thirdPartyDisconnectTitle"},
            {"cloudBackupDisconnect", "thirdPartyDisconnect"},
            {"profileEditAction", "secretsEdit", "vaultEdit"},
            {"loginEmailLabel", "twoFactorEmail", "vaultFieldEmail"},
            {"devicesError", "emergencyError"},
            {"profileFoldersLabel", "statsFoldersTitle", "vaultFolders"},
            {"emailAliasGenerate", "emailAliasTooltip"},
            {"statsTypeIdentity", "vaultIdentities"},
            {"lockScreenError", "standaloneLoginError"},
            {"modePickerLocal", "standaloneLoginTitle", "standaloneSectionTitle", "standaloneVaultTitle"},
            {"shortcutLock", "standaloneLockVault", "trayLock"},
            {"lockScreenPasswordLabel", "standaloneLoginPassword", "standaloneSetupPassword"},
            {"bulkMoveToTrash", "trashMoveToTrash"},
            {"profileNameLabel", "vaultFieldName"},
            {"profileCreatePageTitle", "profileNew"},
            {"cloudBackupNotConnected", "thirdPartyNotConnected"},
            {"statsTypeNote", "vaultNotes"},
            {"statsOrgsLabel", "statsOrgsTitle"},
            {"healthPageTitle", "healthSettingsTitle"},
            {"privacyPolicySettingsTileTitle", "privacyPolicyTitle"},
            {"vaultQuickFill", "vaultQuickFillTitle"},
            {"auditLogRefresh", "devicesRefresh", "healthRefresh", "statsRefresh"},
            {"emergencyFieldRequired", "thirdPartyFieldRequired", "vaultFieldRequired"},
            {"resetButton", "resetConfirmButton"},
            {"standaloneRestoreConfirmButton", "trashRestore"},
            {"passkeyRetry", "vaultRetry"},
            {"commonSave", "emailAliasSave", "secretsSave", "vaultSave"},
            {"serverSectionLabel", "settingsServerSection"},
            {"devicesActionRevoke", "devicesRevokeConfirmButton"},
            {"settingsLanguageSystem", "settingsThemeSystem"},
            {"statsTagsTitle", "tagsLabel"},
            {"statsTrash", "vaultTrash"},
            {"lockScreenUnlock", "standaloneLoginUnlock"},
            {"emailAliasUse", "lanDiscoveryUse"},
            {"customFieldValue", "secretsValue"},
            {"statsPageTitle", "statsSettingsTitle"},
            {"modePickerTitle", "onboardingSlide1Title"},
        };
        // The joined names serve as the row's name, so a failure shows the whole group.
        for (const QStringList &group : groups)
            QTest::newRow(qPrintable(group.join(QLatin1Char(' ')))) << group;
    }
    void groupsOfEqualMessagesAgreeInEveryLanguage()
    {
        QFETCH(QStringList, names);
        for (const QString &language : kLanguages) {
            const QMap<QString, QString> texts = textsByName(*lookupAppLocalizations(language));
            // Names that the catalogue does not have are left out, so a group is checked on the
            // messages that remain. With fewer than two of them there is nothing to compare, and
            // the group passes.
            QStringList present;
            for (const QString &name : names) {
                if (texts.contains(name))
                    present.append(name);
            }
            // Comparing each text with the first one is enough, since texts equal to the first are
            // equal to each other. If none is present the loop does not run, so first() is not
            // called on an empty list.
            for (const QString &name : present)
                QVERIFY2(texts[name] == texts[present.first()],
                         qPrintable(language + ": " + name + " differs from " + present.first()));
        }
    }
};

// These tests create no widgets, so they can do without a GUI application. The include below
// brings in the moc output, which a Q_OBJECT class defined in a source file needs.
OLVARIN_TEST_GUILESS(TestMessageCatalogue)
#include "tst_message_catalogue.moc"
