/*
 * Checks how a stored preference and the system's locale list become one app language, and how
 * that language reaches the widgets and Qt's own texts. The table tests call the resolver, the
 * catalogue lookup and the delegate directly. The later ones put a LocalizationScope on a root
 * widget, change its preferred or system locales, and read the texts back through a widget below
 * it or through Qt's translation call. A scope signals a change when the resolved language
 * differs, not whenever a setter is called.
 */
#include "core/errors.h"
#include "core/l10n/locale_resolution.h"
#include "core/widgets/localization_scope.h"
#include "core/l10n/unsupported_locale_error.h"
#include "l10n/app_localizations.h"
#include "test_main/olvarin_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestLocaleResolution : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty preferred locale stands for no stored choice. A supported preference is returned as
    // written, country included, while a system locale is cut to its language: "pt_BR" stays
    // "pt_BR" as a preference but gives "pt" as a system locale.
    void resolvesPreferredThenFirstSystemLanguageThenEnglish_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preferred wins") << "es" << QStringList{"de_DE"} << "es";
        QTest::newRow("preferred kept unchanged") << "pt_BR" << QStringList{"de_DE"} << "pt_BR";
        QTest::newRow("system language, country ignored") << "" << QStringList{"pt_BR"} << "pt";
        QTest::newRow("system BCP 47 form") << "" << QStringList{"fr-CA", "de-DE"} << "fr";
        // The list is not searched further: ja_JP has no catalogue, so the result is English
        // although German comes next.
        QTest::newRow("only the first system locale counts") << "" << QStringList{"ja_JP", "de_DE"} << "en";
        QTest::newRow("no system locale") << "" << QStringList{} << "en";
        QTest::newRow("language codes compare exactly") << "" << QStringList{"DE"} << "en";
        QTest::newRow("unsupported preference falls back to the system") << "xx" << QStringList{"it_IT"} << "it";
    }
    void resolvesPreferredThenFirstSystemLanguageThenEnglish()
    {
        QFETCH(QString, preferred);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        QCOMPARE(resolveAppLocale(preferred, system), expected);
    }

    // Country and separator play no part in the choice: "es-MX" and "fr_CA" lead to "es" and "fr".
    // The title shows that the texts, too, belong to that language.
    void lookupCreatesTheLanguagesCatalogue_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("catalogueLocale");
        QTest::addColumn<QString>("title");
        QTest::newRow("de") << "de"
                            << "de"
                            << "Tresor gesperrt";
        QTest::newRow("en") << "en_GB"
                            << "en"
                            << "Vault locked";
        QTest::newRow("es") << "es-MX"
                            << "es" << QString::fromUtf8("Bóveda bloqueada");
        QTest::newRow("fr") << "fr_CA"
                            << "fr" << QString::fromUtf8("Coffre verrouillé");
        QTest::newRow("it") << "it"
                            << "it"
                            << "Cassaforte bloccata";
        QTest::newRow("pt") << "pt_BR"
                            << "pt"
                            << "Cofre bloqueado";
    }
    void lookupCreatesTheLanguagesCatalogue()
    {
        QFETCH(QString, locale);
        QFETCH(QString, catalogueLocale);
        QFETCH(QString, title);
        const auto l = lookupAppLocalizations(locale);
        QCOMPARE(l->catalogueLocale(), catalogueLocale);
        QCOMPARE(l->lockScreenTitle(), title);
        QVERIFY(AppLocalizationsDelegate().isSupported(locale));
        QCOMPARE(AppLocalizationsDelegate().load(QLocale(locale)).result()->catalogueLocale(), catalogueLocale);
    }

    // The error shows a hyphen as an underscore, so "ja-JP" is reported as "ja_JP", but it keeps
    // the case: "DE" stays "DE" and is not taken for German.
    void lookupOfAnUnsupportedLanguageFails_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain code") << "xx"
                                    << "xx";
        QTest::newRow("with country") << "ja_JP"
                                      << "ja_JP";
        QTest::newRow("BCP 47 form") << "ja-JP"
                                     << "ja_JP";
        QTest::newRow("wrong case") << "DE"
                                    << "DE";
    }
    void lookupOfAnUnsupportedLanguageFails()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QVERIFY(!AppLocalizationsDelegate().isSupported(locale));
        try {
            lookupAppLocalizations(locale);
            // Reached only when nothing was thrown; without it the test would pass in that case.
            QFAIL("lookup of an unsupported locale must fail");
        } catch (const UnsupportedLocaleError &e) {
            QCOMPARE(e.message(), "AppLocalizations.delegate failed to load unsupported locale \"" + shown
                                      + "\". This is likely an issue with the localizations generation tool. "
                                        "Please file an issue on GitHub with a reproducible sample app and the "
                                        "gen-l10n configuration that was used.");
        }
    }

    void delegateListsTheSixLanguagesAndNeverReloads()
    {
        QCOMPARE(AppLocalizationsDelegate::supportedLocales(), (QStringList{"de", "en", "es", "fr", "it", "pt"}));
        QVERIFY(!AppLocalizationsDelegate().shouldReload(AppLocalizationsDelegate()));
        // The future is already finished on return, so a caller gets the catalogue without
        // waiting.
        QVERIFY(AppLocalizationsDelegate().load(QStringLiteral("de")).isFinished());
    }

    void screensReachTheScopeAndFollowALanguageChange()
    {
        QWidget root;
        auto scope = new LocalizationScope(&root, QStringLiteral("de"), {QStringLiteral("fr_FR")});
        // page and label are declared after root so that they are destroyed first and leave their
        // parents. The other way round, root would delete children that live on the stack.
        QWidget page(&root);
        QLabel label(&page);
        QCOMPARE(AppLocalizations::of(&label)->lockScreenUnlock(), QStringLiteral("Entsperren"));
        QCOMPARE(root.locale().language(), QLocale::German);

        // The spy is attached after construction, so it counts only the later changes.
        QSignalSpy changed(scope, &LocalizationScope::localizationsChanged);
        scope->setPreferredLocale(QString()); // the stored choice is gone: system language
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scope->locale(), QStringLiteral("fr"));
        QCOMPARE(AppLocalizations::of(&label)->lockScreenUnlock(), QString::fromUtf8("Déverrouiller"));
        // The label has no locale of its own and takes its parent's, so the locale set on root
        // reaches it through page.
        QCOMPARE(label.locale().language(), QLocale::French);

        scope->setSystemLocales({QStringLiteral("fr_BE")}); // same language: nothing reloads
        QCOMPARE(changed.count(), 1);
    }

    void aWidgetOutsideAnyScopeIsAProgrammingError()
    {
        // A widget without a parent leads to no scope, and the lookup throws instead of falling
        // back to a language.
        QWidget orphan;
        QVERIFY_THROWS_EXCEPTION(StateError, AppLocalizations::of(&orphan));
    }

    void qtsOwnTextsFollowTheResolvedLanguage()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        // Translating anew on each call lets the lambda see the translator installed at that
        // moment. When none knows the text, translate() returns the source, "&Undo".
        const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
        QWidget root;
        auto scope = new LocalizationScope(&root, QStringLiteral("de"), {});
        QCOMPARE(undo(), QString::fromUtf8("&Rückgängig"));
        scope->setPreferredLocale(QStringLiteral("fr"));
        QCOMPARE(undo(), QString::fromUtf8("&Annuler"));
        // Qt ships only Brazilian Portuguese, whose words a European Portuguese window does not
        // use: Portuguese keeps Qt's own texts.
        scope->setPreferredLocale(QStringLiteral("pt"));
        // Coming from French, this also shows that the earlier translator was removed; otherwise
        // "&Annuler" would remain.
        QCOMPARE(undo(), QStringLiteral("&Undo"));
        delete scope;
        QCOMPARE(undo(), QStringLiteral("&Undo"));
    }
};

OLVARIN_TEST(TestLocaleResolution)
#include "tst_locale_resolution.moc"
