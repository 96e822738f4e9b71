/*
 * Opens the settings page in a test environment, works its controls as a user would, and checks
 * the outcome in three places: the texts on screen, the settings store and the providers in the
 * container. Widgets are found by object name, so those names are a contract between the page and
 * these tests. State that has to be there from the start, such as stored addresses, the tray's
 * availability or the connectivity answer, is set before the page opens or the button is clicked.
 * Results that arrive through the event loop are awaited with the QTRY macros, and the plain
 * comparisons after them rely on that wait. Where nothing may happen, a short qWait gives a wrong
 * effect time to show.
 */
#include "settings_test_env.h"

#include "core/config/server_config_notifier.h"
#include "core/preferences/locale_notifier.h"
#include "core/preferences/theme_notifier.h"
#include "features/settings/presentation/language_section.h"
#include "features/settings/presentation/privacy_policy_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/tray/domain/tray_enabled_notifier.h"
#include "support/accessible_tree.h"
#include "test_main/olvarin_test.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The tests compare these lists with the page's sections as whole lists, so the order counts as
// much as the names. Moving a section on the page means moving it here too.
const QStringList kServerSections{"serverSection",      "appearanceSection",     "languageSection",
                                  "legalSection",       "traySection",           "remoteControlAppsSection",
                                  "otherVaultsSection", "healthSection",         "profilesSection",
                                  "statisticsSection",  "auditLogSection",       "emergencyAccessSection",
                                  "devicesSection",     "secretsManagerSection", "emailAliasSection",
                                  "passkeysSection",    "exportSection",         "importSection",
                                  "resetSection"};
// The local list drops the five sections that only the server list has (server, profiles,
// emergency access, devices, secrets manager) and gains "localVaultSection" just before the reset:
// 19 names less 5 plus 1 make 15.
const QStringList kLocalSections{
    "appearanceSection",  "languageSection", "legalSection",      "traySection",       "remoteControlAppsSection",
    "otherVaultsSection", "healthSection",   "statisticsSection", "auditLogSection",   "emailAliasSection",
    "passkeysSection",    "exportSection",   "importSection",     "localVaultSection", "resetSection"};

// Searches the whole tree below the page and gives null when no link row has that name. Most
// callers use the result at once, so a renamed row ends the test program instead of failing one
// comparison.
SettingsLinkRow *row(QWidget *page, const QString &name)
{
    return page->findChild<SettingsLinkRow *>(name);
}

// An absent label, a hidden one and an empty one all give an empty string, so an expected "" in
// the tables means that the user sees no such text. isVisibleTo asks about visibility relative to
// the page, which also works while the window itself is not on screen.
QString shown(QWidget *page, const char *name)
{
    auto *label = page->findChild<QLabel *>(QLatin1String(name));
    return label && label->isVisibleTo(page) ? label->text() : QString();
}

// Derives the two flags from the times, so that a table row cannot contradict itself:
// result(std::nullopt, 300) gives false for the internal address and true for the external one.
ConnectivityResult result(std::optional<int> internalMs, std::optional<int> externalMs)
{
    return ConnectivityResult{internalMs, externalMs, internalMs.has_value(), externalMs.has_value()};
}

} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data is not a test: it fills
// the table for the slot of the same name, which then runs once per row. The names and types in
// QFETCH must match the columns added there, or the row fails.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionsFollowTheVaultMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("server") << "server" << kServerSections;
        QTest::newRow("local vault") << "standalone" << kLocalSections;
        // The column holds plain strings, so a null string stands for "no mode stored"; the test
        // turns it into an empty optional.
        QTest::newRow("no mode counts as server") << QString() << kServerSections;
    }
    void sectionsFollowTheVaultMode()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, sections);
        // Testing for empty keeps "no mode" apart from a mode that is an empty text: the
        // environment receives std::nullopt and the page has to fall back to the server sections
        // by itself.
        SettingsTestEnv env(mode.isEmpty() ? std::nullopt : std::optional<QString>(mode));
        SettingsPage *page = env.open();
        QCOMPARE(sectionNames(page), sections);
        QCOMPARE(page->findChild<QLabel *>("title")->text(), QStringLiteral("Settings"));
        // Looks at the header the user reads first, besides the object names. The row without a
        // mode takes the "Server" branch as well, since a null string does not equal "standalone".
        auto *first = page->findChild<QWidget *>(sections.first())->findChild<SettingsSectionHeader *>();
        QCOMPARE(first->title(), mode == "standalone" ? QStringLiteral("Appearance") : QStringLiteral("Server"));
    }

    void everyControlHasANameInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("locale");
        QTest::newRow("server, en") << "server"
                                    << "en";
        QTest::newRow("local, de") << "standalone"
                                   << "de";
    }
    // The helper returns the interactive elements that lack an accessible name, and the failure
    // message lists them, so a newly added control without a name is reported by itself. Both the
    // settings page and the privacy page are walked.
    void everyControlHasANameInTheWindowsLanguage()
    {
        QFETCH(QString, mode);
        QFETCH(QString, locale);
        SettingsTestEnv env(mode);
        // The language is set before the page opens, so the page is built in it; the change of
        // language on an open page has a test of its own below.
        env.root.findChild<LocalizationScope *>()->setPreferredLocale(locale);
        SettingsPage *page = env.open();
        // Runs the event loop for a moment, so that work the page queued while opening is done
        // before its names are read.
        QTest::qWait(20);
        QStringList missing = unnamedInteractiveElements(page);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
        // The expected text comes from the catalogue the page itself resolves, so the same line
        // serves the English and the German row without a translation written out here.
        const auto l = AppLocalizations::of(page);
        QCOMPARE(page->findChild<QWidget *>("resetButton")->accessibleName(), l->resetTitle());
        // Opened directly on the host instead of through its row, because only the names of its
        // controls matter here.
        auto *privacy = PrivacyPolicyPage::open(env.host, *env.container);
        missing = unnamedInteractiveElements(privacy);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
    }

    void sectionsFollowAModeChangeWhileOpen()
    {
        SettingsTestEnv env(QStringLiteral("standalone"));
        SettingsPage *page = env.open();
        // The value is written first and the provider invalidated after it: invalidating makes the
        // provider work out its mode again, and that reading has to find "server". The page stays
        // open throughout, so the comparison waits for its sections to be replaced.
        env.store.setSetting(QStringLiteral("vault_mode"), QStringLiteral("server"));
        env.container->invalidate(vaultModeProvider);
        QTRY_COMPARE(sectionNames(page), kServerSections);
    }

    // A section's header names the section only where it says more than its one row; a header
    // that repeated the row ("Devices" over "Devices") is left out.
    void linkRowsOpenTheirPagesOrWaitForThem_data()
    {
        // An empty header column means that the section's header must be hidden. The section has
        // no column of its own, because its object name follows from the row's name.
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::newRow("privacy") << "legalSectionRow"
                                 << "Privacy policy"
                                 << "Legal";
        QTest::newRow("other vaults") << "otherVaultsSectionRow"
                                      << "Other Vaults"
                                      << "";
        QTest::newRow("health") << "healthSectionRow"
                                << "Password Health"
                                << "";
        QTest::newRow("profiles") << "profilesSectionRow"
                                  << "Work/personal profiles"
                                  << "";
        QTest::newRow("statistics") << "statisticsSectionRow"
                                    << "Vault statistics"
                                    << "";
        QTest::newRow("audit log") << "auditLogSectionRow"
                                   << "Audit log"
                                   << "";
        QTest::newRow("emergency access") << "emergencyAccessSectionRow"
                                          << "Digital legacy"
                                          << "";
        QTest::newRow("devices") << "devicesSectionRow"
                                 << "Devices"
                                 << "";
        QTest::newRow("secrets manager") << "secretsManagerSectionRow"
                                         << "Secrets Manager"
                                         << "";
        // The header stays here because it does not equal the row's title: "Import" over "Import
        // CSV from browser / password manager", as with "Legal" over "Privacy policy".
        QTest::newRow("csv import") << "importSectionRow"
                                    << "Import CSV from browser / password manager"
                                    << "Import";
    }
    // Runs each row name through two environments: one page without openers, to check the title,
    // the header and the disabled state, and one with an opener for every tested row, to check
    // that the key press reaches the right one.
    void linkRowsOpenTheirPagesOrWaitForThem()
    {
        QFETCH(QString, rowName);
        QFETCH(QString, title);
        QFETCH(QString, header);
        // Without an opener the row is there but disabled; with one it opens over the page.
        {
            // The braces end the first environment before the second is built, so the two do not
            // exist side by side.
            SettingsTestEnv env(QStringLiteral("server"));
            SettingsPage *page = env.open(SettingsPageLinks{});
            SettingsLinkRow *link = row(page, rowName);
            QVERIFY(link);
            QCOMPARE(link->title(), title);
            QVERIFY(!link->isEnabled());
            // Dropping the last three letters turns the row's name into its section's:
            // "devicesSectionRow" becomes "devicesSection". A rename that breaks this pattern
            // gives a null section here.
            const auto *shownHeader =
                page->findChild<QWidget *>(rowName.chopped(3))->findChild<SettingsSectionHeader *>();
            // The header widget exists even where it is not shown, so its title alone proves
            // nothing. A hidden one is read as an empty text, which is what the table holds for
            // it.
            QCOMPARE(shownHeader->isVisibleTo(page) ? shownHeader->title() : QString(), header);
        }
        SettingsTestEnv env(QStringLiteral("server"));
        QStringList opened;
        QWidget *openedOver = nullptr;
        SettingsPageLinks links;
        // Makes an opener that notes its own name and the widget it was given. The name is
        // captured by copy, since the argument is a temporary that ends with the call to recorder;
        // the list and the pointer are captured by reference, so they have to outlive the clicks.
        const auto recorder = [&](const QString &name) {
            return [&, name](QWidget *host, ProviderContainer &) {
                opened << name;
                openedOver = host;
            };
        };
        // Each opener is labelled with the object name of the row that should call it. If two
        // links were swapped on the page, the recorded name would differ from rowName.
        links.privacyPolicy = recorder("legalSectionRow");
        links.thirdPartyVaults = recorder("otherVaultsSectionRow");
        links.passwordHealth = recorder("healthSectionRow");
        links.profiles = recorder("profilesSectionRow");
        links.statistics = recorder("statisticsSectionRow");
        links.auditLog = recorder("auditLogSectionRow");
        links.emergencyAccess = recorder("emergencyAccessSectionRow");
        links.devices = recorder("devicesSectionRow");
        links.secretsManager = recorder("secretsManagerSectionRow");
        links.csvImport = recorder("importSectionRow");
        SettingsPage *page = env.open(links);
        SettingsLinkRow *link = row(page, rowName);
        QVERIFY(link->isEnabled());
        // The row is worked by keyboard, which also proves that it reacts to keys and not only to
        // a mouse click.
        QTest::keyClick(link, Qt::Key_Space);
        // Compares the whole list, so a second call or an opener of another row fails as well as a
        // missing call.
        QCOMPARE(opened, QStringList{rowName});
        // The opener must receive the settings page as its host, so that the new page lies over
        // it. The cast is there because QCOMPARE wants both sides to have the same type.
        QCOMPARE(openedOver, static_cast<QWidget *>(page));
    }

    void placedCardsAppearWhenTheirFeatureProvidesThem()
    {
        SettingsTestEnv env(QStringLiteral("standalone"));
        SettingsPageLinks links;
        // These links differ from the openers above: each returns a widget to be placed in its
        // section. The label is created with the given parent, which owns and deletes it.
        links.remoteControlApps = [](ProviderContainer &, QWidget *parent) { return new QLabel("apps", parent); };
        links.emailAlias = [](ProviderContainer &, QWidget *parent) { return new QLabel("alias", parent); };
        links.passkeys = [](ProviderContainer &, QWidget *parent) { return new QLabel("passkeys", parent); };
        SettingsPage *page = env.open(links);
        QStringList expected = kLocalSections;
        expected.removeAll("remoteControlAppsSection");
        expected.removeAll("emailAliasSection");
        expected.removeAll("passkeysSection");
        // The three names are taken out and put back relative to their neighbours. The apps go to
        // index 4, right after the tray. The alias then goes in front of the export at index 9,
        // which moves the export to 10, where the passkeys go in. That leaves apps, then alias,
        // passkeys and export, the places kLocalSections gives them.
        expected.insert(expected.indexOf("traySection") + 1, "remoteControlAppsSection");
        expected.insert(expected.indexOf("exportSection"), "emailAliasSection");
        expected.insert(expected.indexOf("exportSection"), "passkeysSection");
        QCOMPARE(sectionNames(page), expected);
        // The remote-control apps' card lists apps under its header; the alias card opens with a
        // row of its own title, so its section shows no header.
        QCOMPARE(page->findChild<QWidget *>("remoteControlAppsSection")->findChild<SettingsSectionHeader *>()->title(),
                 QStringLiteral("Remote control apps"));
        QVERIFY(
            !page->findChild<QWidget *>("emailAliasSection")->findChild<SettingsSectionHeader *>()->isVisibleTo(page));
    }

    // With the cards the features place: no header only repeats the row under it, and every row
    // that leads to a page says in its subtitle what is there.
    void noHeaderRepeatsItsRow_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("server") << "server";
        QTest::newRow("local vault") << "standalone";
    }
    // Covers whatever sections and rows the page has in the given mode, found by type and not by a
    // list of names, so a section added later is checked without a change here.
    void noHeaderRepeatsItsRow()
    {
        QFETCH(QString, mode);
        SettingsTestEnv env(mode);
        SettingsPage *page = env.open();
        // Delivers pending events first, because visibility and texts are read straight afterwards
        // without waiting.
        QCoreApplication::processEvents();
        for (SettingsSection *section : page->findChildren<SettingsSection *>()) {
            // The foot of the page has no header.
            if (!section->header() || !section->header()->isVisibleTo(page))
                continue;
            // Only labels the user can see count. The comparison below is against whole texts:
            // "Import" over "Import CSV from browser / password manager" passes, while "Devices"
            // over "Devices" would fail.
            QStringList shownInCard;
            for (QLabel *label : section->card()->findChildren<QLabel *>()) {
                if (label->isVisibleTo(page))
                    shownInCard << label->text();
            }
            QVERIFY2(!shownInCard.contains(section->header()->title()),
                     qPrintable(section->objectName() + ": " + section->header()->title()));
        }
        for (SettingsLinkRow *link : page->findChildren<SettingsLinkRow *>()) {
            // The name's ending separates the rows that stand for a section from other link rows:
            // "healthSectionRow" must have a subtitle, "exportCsvRow" is not held to it.
            if (link->objectName().endsWith(QLatin1String("SectionRow")))
                QVERIFY2(!link->subtitle().isEmpty(), qPrintable(link->objectName()));
        }
    }

    void invalidAddressesStopTheTestAndTheSave_data()
    {
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("internalError");
        QTest::addColumn<QString>("externalError");
        // An address without a scheme is refused even with a port. The external field is empty in
        // this row and shows no error: being empty is allowed, being malformed is not.
        QTest::newRow("IPv4 with port") << "192.168.1.10:8080"
                                        << ""
                                        << "Invalid URL"
                                        << "";
        QTest::newRow("bare IPv4") << ""
                                   << "192.168.1.10"
                                   << ""
                                   << "Invalid URL";
        QTest::newRow("both wrong") << "192.168.1.10:8080"
                                    << "vault.example"
                                    << "Invalid URL"
                                    << "Invalid URL";
    }
    // Enters the addresses and presses both buttons in turn. One invalid field is enough to hold
    // back the whole action, as the first two rows show, where the other field is merely empty.
    void invalidAddressesStopTheTestAndTheSave()
    {
        QFETCH(QString, internal);
        QFETCH(QString, external);
        QFETCH(QString, internalError);
        QFETCH(QString, externalError);
        SettingsTestEnv env(QStringLiteral("server"));
        SettingsPage *page = env.open();
        page->findChild<QLineEdit *>("internalUrlField")->setText(internal);
        page->findChild<QLineEdit *>("externalUrlField")->setText(external);
        page->findChild<QPushButton *>("testButton")->click();
        QCOMPARE(shown(page, "internalUrlError"), internalError);
        QCOMPARE(shown(page, "externalUrlError"), externalError);
        page->findChild<QPushButton *>("saveButton")->click();
        // The checks below expect that nothing happened, and they would pass too early if a probe
        // or a store write were still queued. The wait gives such an effect time to appear.
        QTest::qWait(20);
        QVERIFY(env.connectivity->probed.isEmpty());
        // An empty optional means that the key is not in the store at all, which differs from a
        // stored empty address.
        QCOMPARE(env.store.setting("server_internal_url"), std::optional<QString>());
        QVERIFY(!page->findChild<QWidget *>("connectivityPanel")->isVisibleTo(page));
    }

    void theTestMakesTheFasterAddressActive_data()
    {
        QTest::addColumn<ConnectivityResult>("answer");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("internalBadge");
        QTest::addColumn<QString>("externalBadge");
        QTest::addColumn<QString>("line");
        const QString in = "http://192.168.1.10:8080", ex = "https://vault.example";
        // Equal times decide for the internal address; the external one has to be strictly faster
        // to win, as 35 ms against 120 ms in the next row.
        QTest::newRow("both at 40 ms: internal") << result(40, 40) << in << "Internal: 40ms"
                                                 << "External: 40ms"
                                                 << "Recommended URL: " + in;
        QTest::newRow("120 and 35 ms: external") << result(120, 35) << ex << "Internal: 120ms"
                                                 << "External: 35ms"
                                                 << "Recommended URL: " + ex;
        // An address that did not answer loses whatever the other's time: 300 ms wins here because
        // there is no internal time to compare it with, and the missing one is shown as N/A.
        QTest::newRow("only the external") << result(std::nullopt, 300) << ex << "Internal: N/A"
                                           << "External: 300ms"
                                           << "Recommended URL: " + ex;
        QTest::newRow("none: active unchanged") << result(std::nullopt, std::nullopt) << "https://earlier.example"
                                                << "Internal: N/A"
                                                << "External: N/A"
                                                << "No server reachable";
    }
    // Sets up a stored configuration with an active address, lets the fake connectivity service
    // give the row's answer, and follows it from the button to the configuration, the two badges
    // and the recommendation line.
    void theTestMakesTheFasterAddressActive()
    {
        QFETCH(ConnectivityResult, answer);
        QFETCH(QString, active);
        QFETCH(QString, internalBadge);
        QFETCH(QString, externalBadge);
        QFETCH(QString, line);
        SettingsTestEnv env(QStringLiteral("server"));
        env.store.setSetting("server_internal_url", "http://192.168.1.10:8080");
        env.store.setSetting("server_external_url", "https://vault.example");
        // Waits until the configuration has been read from the store. The active address is set on
        // top of it in the next line, and a load finishing later could replace it.
        awaitTask(env.container->future(serverConfigProvider));
        // This address equals neither of the two stored ones, so "unchanged" in the last row
        // cannot be confused with a choice of the internal or the external address.
        env.container->read(serverConfigProvider.notifier).setActiveUrl("https://earlier.example");
        env.connectivity->result = answer;
        SettingsPage *page = env.open();
        // The fields start from the stored configuration.
        QCOMPARE(page->findChild<QLineEdit *>("externalUrlField")->text(), QStringLiteral("https://vault.example"));
        page->findChild<QPushButton *>("testButton")->click();
        // The panel's appearance marks the end of the test run. The comparisons after it do not
        // wait, so they depend on the active address and the texts being in place by then.
        QTRY_VERIFY(page->findChild<QWidget *>("connectivityPanel")->isVisibleTo(page));
        // One entry in the outer list means one probe; it carries both addresses, the internal one
        // first. A second run or swapped arguments would show here.
        QCOMPARE(env.connectivity->probed, (QList<QStringList>{{"http://192.168.1.10:8080", "https://vault.example"}}));
        QCOMPARE(env.container->read(serverConfigProvider).value().activeUrl(), std::optional<QString>(active));
        QCOMPARE(shown(page, "internalBadgeText"), internalBadge);
        QCOMPARE(shown(page, "externalBadgeText"), externalBadge);
        QCOMPARE(shown(page, "recommendation"), line);
        QVERIFY(page->findChild<QPushButton *>("testButton")->isEnabled());
    }

    // Goes through the usual order of a first setup: type an address, test it, save it. The test
    // button works on the typed text before anything is stored, and saving then resets the active
    // address that the test had chosen.
    void savingStoresTheAddressesAndClearsTheTestedActiveUrl()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        // Only the internal address answers, in 12 ms, so the test run has one possible winner and
        // the active address below is predictable.
        env.connectivity->result = result(12, std::nullopt);
        awaitTask(env.container->future(serverConfigProvider));
        SettingsPage *page = env.open();
        page->findChild<QLineEdit *>("internalUrlField")->setText("http://10.0.0.2:8080");
        page->findChild<QPushButton *>("testButton")->click();
        QTRY_COMPARE(env.container->read(serverConfigProvider).value().activeUrl(),
                     std::optional<QString>("http://10.0.0.2:8080"));
        page->findChild<QPushButton *>("saveButton")->click();
        QTRY_COMPARE(env.store.setting("server_internal_url"), std::optional<QString>("http://10.0.0.2:8080"));
        // The active address was set a few lines above, so an empty value here can only come from
        // saving.
        QTRY_COMPARE(env.container->read(serverConfigProvider).value().activeUrl(), std::optional<QString>());
        // The external field was left blank, and saving writes it as an empty text instead of
        // leaving the key out. Code that reads this setting therefore has to treat "" and a
        // missing key alike.
        QCOMPARE(env.store.setting("server_external_url"), std::optional<QString>(""));
        // The button becoming usable again marks the end of the save. Looking for a message before
        // that would miss one that a late failure brings up.
        QTRY_VERIFY(page->findChild<QPushButton *>("saveButton")->isEnabled());
        QVERIFY(env.root.findChild<SnackBar *>() == nullptr);
    }

    void selfSignedSwitchFollowsTheConfiguration()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        env.store.setSetting("server_internal_url", "https://vault.example");
        // Loads the configuration before the page opens, so that the switch starts from a known
        // state and is off because nothing was chosen, not because the value is still on its way.
        awaitTask(env.container->future(serverConfigProvider));
        SettingsPage *page = env.open();
        auto *row = page->findChild<SettingsSwitchRow *>("selfSignedRow");
        QVERIFY(!row->isChecked());
        QCOMPARE(row->toggle()->accessibleName(), QStringLiteral("Allow self-signed certificates"));
        row->toggle()->click();
        // Waits for the configuration, then reads the store and the row without waiting: by the
        // time the notifier reports the switch as on, the text "true" must be stored and the row
        // must show it.
        QTRY_VERIFY(env.container->read(serverConfigProvider).value().allowSelfSignedCerts());
        QCOMPARE(env.store.setting("server_allow_self_signed"), std::optional<QString>("true"));
        QVERIFY(row->isChecked());
    }

    // Follows one choice through all three places that have to agree: the stored text "light", the
    // checked button and the provider's value.
    void themeChoiceIsStoredAndShown()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        SettingsPage *page = env.open();
        // Before the stored theme has loaded "Dark" shows; none stored means the system's.
        auto *system = page->findChild<QRadioButton *>("themeSystem");
        QTRY_VERIFY(system->isChecked());
        QCOMPARE(system->text(), QStringLiteral("System (automatic)"));
        page->findChild<QRadioButton *>("themeLight")->click();
        QTRY_COMPARE(env.store.setting("theme_mode"), std::optional<QString>("light"));
        QTRY_VERIFY(page->findChild<QRadioButton *>("themeLight")->isChecked());
        QCOMPARE(env.container->read(themeModeProvider).value(), ThemeMode::Light);
    }

    // Checks the offered languages and their order as well as the storing. Each language is listed
    // under its own name, so that a user who cannot read the current language still finds theirs.
    void languageChoiceOffersTheSixLanguages()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        SettingsPage *page = env.open();
        QStringList labels;
        for (QRadioButton *choice : page->findChild<QWidget *>("languageSection")->findChildren<QRadioButton *>())
            labels << choice->text();
        // The extra parentheses keep the commas of the list from being taken as separate macro
        // arguments.
        QCOMPARE(labels, (QStringList{"System (automatic)", "Deutsch", "English", "Español", "Français", "Italiano",
                                      "Português"}));
        QTRY_VERIFY(page->findChild<QRadioButton *>("languageSystem")->isChecked());
        page->findChild<QRadioButton *>("language_it")->click();
        QTRY_COMPARE(env.store.setting("preferred_locale"), std::optional<QString>("it"));
        page->findChild<QRadioButton *>("languageSystem")->click();
        // Choosing the system's language removes the key instead of storing a word for it, so the
        // provider's value below is empty too. A stored language such as "it" has to be there
        // first, or the removal would prove nothing.
        QTRY_COMPARE(env.store.setting("preferred_locale"), std::optional<QString>());
        QCOMPARE(env.container->read(localeProvider).value(), std::optional<QString>());
    }

    void traySwitchStoresItsChoice()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        SettingsPage *page = env.open();
        auto *row = page->findChild<SettingsSwitchRow *>("trayRow");
        // Without a stored choice the switch is on, so the first click turns it off and the second
        // one on again.
        QVERIFY(row->isChecked());
        row->toggle()->click();
        QTRY_COMPARE(env.store.setting("tray_enabled"), std::optional<QString>("false"));
        QVERIFY(!row->isChecked());
        row->toggle()->click();
        QTRY_COMPARE(env.container->read(trayEnabledProvider).value(), true);
    }

    // Without a tray host the switch still stores its choice, and a line under it says why no
    // icon shows; with one, no such line.
    void traySwitchSaysWhenTheDesktopHasNoTray_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("no tray host") << false;
        QTest::newRow("a tray host") << true;
    }
    void traySwitchSaysWhenTheDesktopHasNoTray()
    {
        QFETCH(bool, available);
        SettingsTestEnv env(QStringLiteral("server"));
        // The flag is set before the page opens, because the note is read right after opening
        // without any wait.
        env.trayAvailable = available;
        SettingsPage *page = env.open();
        const QString note = available ? QString() : QStringLiteral("No system tray is available on this desktop");
        QCOMPARE(shown(page, "trayUnavailable"), note);
        auto *row = page->findChild<SettingsSwitchRow *>("trayRow");
        // The toggle carries the same note as its accessible description, so that a screen reader
        // gives the reason together with the control and not only as a separate line. With a tray
        // it must be empty.
        QCOMPARE(row->toggle()->accessibleDescription(), note);
        row->toggle()->click();
        QTRY_COMPARE(env.store.setting("tray_enabled"), std::optional<QString>("false"));
        row->toggle()->click();
        QTRY_COMPARE(env.store.setting("tray_enabled"), std::optional<QString>("true"));
        QVERIFY(row->isChecked());
        // The note depends on the desktop and not on the choice, so switching off and on again
        // must leave it as it was.
        QCOMPARE(shown(page, "trayUnavailable"), note);
    }

    void privacyPageOpensTheWebsiteOrSaysItCouldNot_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("handler found") << true << "";
        QTest::newRow("no handler") << false << "Could not open the link.";
    }
    // Reaches the privacy page the way a user does, by the Return key on its row, and then presses
    // the website row with an opener that is told to succeed or to fail.
    void privacyPageOpensTheWebsiteOrSaysItCouldNot()
    {
        QFETCH(bool, opens);
        QFETCH(QString, message);
        SettingsTestEnv env(QStringLiteral("standalone"));
        env.opener->succeeds = opens;
        SettingsPage *page = env.open();
        QTest::keyClick(row(page, "legalSectionRow"), Qt::Key_Return);
        // The page is looked up below the settings page, so this also checks that it was opened
        // over it.
        auto *privacy = page->findChild<PrivacyPolicyPage *>();
        QVERIFY(privacy && privacy->isVisible());
        QCOMPARE(privacy->findChild<QLabel *>("title")->text(), QStringLiteral("Privacy policy"));
        SettingsLinkRow *website = row(privacy, "websiteRow");
        QVERIFY(website->isVisibleTo(privacy));
        QCOMPARE(website->subtitle(), QStringLiteral("https://brenholt.example"));
        website->press();
        // The opener notes the address in both rows, whether it succeeds or not. This shows that
        // the failure message follows a real attempt with the right address.
        QCOMPARE(env.opener->opened, QList<QUrl>{QUrl("https://brenholt.example")});
        QCOMPARE(env.snack(opens ? 100 : 5000), message);
    }

    // Opens the page once per offered language, each time in a new environment so that nothing
    // carries over from the language before. Only the website address is compared with a fixed
    // text, since it does not change with the language.
    void privacyPageFollowsTheLanguage()
    {
        for (const LanguageSection::Language &language : LanguageSection::languages()) {
            SettingsTestEnv env(QStringLiteral("standalone"));
            env.root.findChild<LocalizationScope *>()->setPreferredLocale(language.code);
            auto *privacy = PrivacyPolicyPage::open(env.host, *env.container);
            const auto l = AppLocalizations::of(privacy);
            QCOMPARE(privacy->findChild<QLabel *>("title")->text(), l->privacyPolicyTitle());
            // The labels are numbered by position: 0 is the introduction and 4 the contact
            // section. Adding or moving a section before the contact shifts the numbers, and these
            // lines have to move along.
            QCOMPARE(privacy->findChild<QLabel *>("sectionTitle4")->text(), l->privacyPolicySectionContactTitle());
            QCOMPARE(privacy->findChild<QLabel *>("sectionBody0")->text(), l->privacyPolicySectionIntroBody());
            QCOMPARE(row(privacy, "websiteRow")->subtitle(), QStringLiteral("https://brenholt.example"));
        }
    }

    // The headers and rows the sections make take their texts from the catalogue of the language
    // in force, and follow a change of language while the page is open.
    void sectionTextsFollowALanguageChangeWhileOpen()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        SettingsPage *page = env.open();
        env.root.findChild<LocalizationScope *>()->setPreferredLocale(QStringLiteral("de"));
        // The texts are replaced in answer to the change of language, so the events are delivered
        // before any of them is read.
        QCoreApplication::processEvents();
        const auto l = AppLocalizations::of(page);
        // Makes sure that the German catalogue is in force. If the change had no effect, page and
        // catalogue would both be English and all the comparisons below would agree for the wrong
        // reason.
        QVERIFY(l->settingsTitle() != QStringLiteral("Settings"));
        QCOMPARE(page->findChild<QLabel *>("title")->text(), l->settingsTitle());
        // Reads the title whether or not the header is visible, so it suits only the translation
        // check and says nothing about what the user sees.
        const auto header = [page](const char *section) {
            return page->findChild<QWidget *>(QLatin1String(section))->findChild<SettingsSectionHeader *>()->title();
        };
        const auto switchName = [page](const char *name) {
            return page->findChild<QWidget *>(QLatin1String(name))->findChild<QCheckBox *>()->accessibleName();
        };
        // Both halves of each pair are read here, after the change of language. The first half
        // comes from a widget created while the old language was in force, the second from the new
        // catalogue.
        const QList<std::pair<QString, QString>> shownAndMeant{
            {header("serverSection"), l->settingsServerSection()},
            {switchName("selfSignedRow"), l->settingsAllowSelfSigned()},
            {header("appearanceSection"), l->settingsAppearanceSection()},
            {header("traySection"), l->traySection()},
            {switchName("trayRow"), l->trayEnable()},
            {header("exportSection"), l->settingsExportSection()},
            {row(page, "exportCsvRow")->title(), l->exportCsvLabel()},
            {row(page, "exportJsonRow")->title(), l->exportJsonLabel()},
            {header("importSection"), l->csvImportSectionTitle()},
            {row(page, "importSectionRow")->title(), l->csvImportTileTitle()},
            {row(page, "importSectionRow")->subtitle(), l->csvImportTileSubtitle()},
            {row(page, "statisticsSectionRow")->subtitle(), l->statsSettingsSubtitle()}};
        for (const auto &[shown, meant] : shownAndMeant)
            QCOMPARE(shown, meant);
    }

    void websiteAddressMustBeAWebAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https") << "https://brenholt.example" << true;
        QTest::newRow("http") << "http://brenholt.example/privacy" << true;
        // This row and the next are well-formed URLs, so being parseable is not enough: the scheme
        // decides, and of the ones tried here only http and https pass.
        QTest::newRow("mail") << "mailto:privacy@brenholt.example" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // Without a scheme QUrl reads this text as a relative path, which is a valid URL to Qt. It
        // has to be refused all the same, as it names no host.
        QTest::newRow("no scheme") << "brenholt.example" << false;
        QTest::newRow("not a URI") << "https://exa mple" << false;
    }
    void websiteAddressMustBeAWebAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        // A refused text comes back as an invalid QUrl, so callers can tell by isValid() alone
        // whether there is a website to offer.
        QCOMPARE(PrivacyPolicyPage::websiteUrl(text).isValid(), shown);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included below it; without that the linker would miss its meta-object.
OLVARIN_TEST(TestSettingsPage)
#include "tst_settings_page.moc"
