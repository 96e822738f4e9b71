// What a German or French user meets from the vault page and the settings page, in server and in
// local vault mode, read the way a screen reader reads it: no English or Italian word that their
// own catalogue does not use. The walk presses every row of the settings page and every button of
// the pages they open, and reads each dialog and message on the way. On the way it also measures
// every text against its box, at the window's size: no label, button, chip or placeholder cut.
#include "app/features/local_vault/local_vault_test_env.h"
#include "shell/default_settings_page_links.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/pressable_row.h"
#include "features/import/data/csv_file_source.h"
#include "features/lan_discovery/data/lan_discovery_service.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/shortcuts_help_dialog.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"
#include "platform/clipboard/clipboard.h"
#include "platform/desktop/uri_opener.h"
#include "platform/files/file_opener.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/url_opener/url_opener.h"
#include "support/fake_clipboard.h"
#include "support/fake_dns_sd_browser.h"
#include "support/fake_file_opener.h"
#include "support/fake_third_party_prompts.h"
#include "support/fake_uri_opener.h"
#include "support/fake_url_opener.h"
#include "support/scripted_file_dialogs.h"
#include "support/clipped_texts.h"
#include "support/signed_in_app.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Shorter words are too often shared between languages ("Name", "Tags") to tell anything.
const QRegularExpression kWord(QStringLiteral("\\p{L}{4,}"));
const QRegularExpression kPath(QStringLiteral("(?<!\\S)/\\S+"));
// Names of other products, the same in every language.
const QStringList kProductNames{QStringLiteral("Remote Desktop")};

void collectStrings(const QJsonValue &value, QStringList &into)
{
    if (value.isString()) {
        into << value.toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != QLatin1String("args"))
                collectStrings(it.value(), into);
        }
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectStrings(v, into);
    }
}

QSet<QString> wordsOf(const QString &text)
{
    QSet<QString> words;
    for (auto it = kWord.globalMatch(text); it.hasNext();)
        words.insert(it.next().captured().toLower());
    return words;
}

QSet<QString> catalogueWords(const QString &language)
{
    QFile file(QStringLiteral(OLVARIN_SOURCE_DIR "/src/app/l10n/app_%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("catalogue of %s missing", qPrintable(language));
    QStringList texts;
    collectStrings(QJsonDocument::fromJson(file.readAll()).object(), texts);
    QSet<QString> words;
    for (const QString &text : texts)
        words.unite(wordsOf(text));
    return words;
}

// What assistive technology reads below a window (names, descriptions), and the texts a sighted
// user sees that the tree leaves out (tool tips, hints, window titles).
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible)
            return;
        texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (!w->isVisible())
            continue;
        texts << w->toolTip() << w->windowTitle();
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->placeholderText();
    }
    texts.removeAll(QString());
    return texts;
}

QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            windows << w;
    }
    return windows;
}

QList<QDialog *> openDialogs()
{
    QList<QDialog *> dialogs;
    for (QWidget *w : visibleWindows()) {
        if (auto *d = qobject_cast<QDialog *>(w))
            dialogs << d;
    }
    return dialogs;
}

// Answers the CSV import's open dialog as a person who cancels it.
class CancelledCsvFile : public CsvFileSource
{
public:
    QCoro::Task<std::optional<PickedCsvFile>> pickCsvFile() override { co_return std::nullopt; }
};

// Nothing the walk presses reaches the desktop: links, files, the clipboard, the LAN and the
// file dialogs are fakes; the export and the backup write into `dir`.
struct Desktop
{
    explicit Desktop(const QString &dir)
    {
        exportDialog->target = dir + QStringLiteral("/export.csv");
        backupDialogs->target = dir + QStringLiteral("/backup.db");
    }

    std::vector<Override> overrides()
    {
        // The LAN's browser only: the app's clock stays the real one.
        std::vector<Override> all{
            dnsSdBrowserFactoryProvider.overrideWithValue(std::make_shared<DnsSdBrowserFactory>(lan.factory()))};
        all.push_back(urlOpenerProvider.overrideWithValue(std::make_shared<FakeUrlOpener>()));
        all.push_back(uriOpenerProvider.overrideWithValue(std::make_shared<FakeUriOpener>()));
        all.push_back(fileOpenerProvider.overrideWithValue(std::make_shared<FakeFileOpener>()));
        all.push_back(clipboardProvider.overrideWithValue(std::make_shared<FakeClipboard>()));
        all.push_back(exportSaveDialogProvider.overrideWithValue(exportDialog));
        all.push_back(localBackupDialogsProvider.overrideWithValue(backupDialogs));
        all.push_back(csvFileSourceProvider.overrideWithValue(std::make_shared<CancelledCsvFile>()));
        all.push_back(thirdPartyPromptsProvider.overrideWithValue(std::make_shared<FakeThirdPartyPrompts>()));
        return all;
    }

    FakeDnsSdBrowserFactory lan;
    std::shared_ptr<ScriptedExportDialog> exportDialog = std::make_shared<ScriptedExportDialog>();
    std::shared_ptr<ScriptedBackupDialogs> backupDialogs = std::make_shared<ScriptedBackupDialogs>();
};

// Buttons the walk leaves alone: they leave the page the walk stands on for another mode.
const QStringList kLeavingButtons{QStringLiteral("back"), QStringLiteral("backButton"),
                                  QStringLiteral("switchToServerRow")};

QDialog *dialogNamed(const QString &name)
{
    for (QDialog *d : openDialogs()) {
        if (d->objectName() == name)
            return d;
    }
    return nullptr;
}

} // namespace

class TestTextsInLanguage : public QObject
{
    Q_OBJECT

    QSet<QString> m_foreign;
    // "word" in "text" -> where it was first met.
    QMap<QString, QString> m_found;
    // A cut text -> where it was first met.
    QMap<QString, QString> m_clipped;

    // Reads every window on screen and notes each foreign word and each cut text with where it
    // was met.
    void look(const QString &where)
    {
        m_visited.insert(where);
        // Sizes as the user sees them: the layouts a change asked for are done first.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget *window : visibleWindows()) {
            for (const QString &clipped : clippedTexts(window)) {
                if (!m_clipped.contains(clipped))
                    m_clipped.insert(clipped, where);
            }
            for (const QString &text : shownTexts(window)) {
                QString words = text;
                for (const QString &name : kProductNames)
                    words.remove(name);
                // Paths are the user's own choice (a backup's, an export's), in no language.
                words.remove(kPath);
                for (const QString &word : wordsOf(words)) {
                    const QString finding = QStringLiteral("\"%1\" in \"%2\"").arg(word, text);
                    if (m_foreign.contains(word) && !m_found.contains(finding))
                        m_found.insert(finding, where);
                }
            }
        }
    }

    void closeDialogs()
    {
        for (QDialog *d : openDialogs())
            d->reject();
        QTest::qWait(50);
    }

    // Runs `act` and reads what it opens: each new dialog (closed after reading, also one that
    // runs an event loop of its own), each new page over `host` (whose buttons are walked too
    // when `walkInside`, then dismissed), and what the page it stands on shows meanwhile.
    void openAndRead(const std::function<void()> &act, QWidget *host, const QString &where, bool walkInside)
    {
        const QList<QWidget *> windowsBefore = visibleWindows();
        const QList<OverlayPage *> pagesBefore = host->findChildren<OverlayPage *>();
        QTimer guard;
        guard.setInterval(50);
        connect(&guard, &QTimer::timeout, this, [&] {
            for (QWidget *w : visibleWindows()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                if (!dialog || windowsBefore.contains(w))
                    continue;
                // The platform's own file dialog speaks Qt's words, not the catalogue's.
                if (!qobject_cast<QFileDialog *>(dialog))
                    look(where + QStringLiteral(" > ") + dialog->objectName());
                else
                    m_fileDialogs << where;
                dialog->reject();
            }
        });
        guard.start();
        act();
        QTest::qWait(400);
        guard.stop();
        look(where);
        for (OverlayPage *page : host->findChildren<OverlayPage *>()) {
            if (pagesBefore.contains(page))
                continue;
            QPointer<OverlayPage> opened(page);
            if (walkInside)
                walkButtonsOf(QPointer<QWidget>(opened.data()), host, where);
            if (opened)
                opened->dismiss();
        }
        closeDialogs();
    }

    // Presses every button and pressable row of a page that stays on it, one after the other.
    void walkButtonsOf(QPointer<QWidget> page, QWidget *host, const QString &where)
    {
        QList<QPointer<QWidget>> controls;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            auto *button = qobject_cast<QAbstractButton *>(w);
            const bool pressable = qobject_cast<PressableRow *>(w)
                                   || ((qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w))
                                       && !button->isCheckable());
            if (pressable && !kLeavingButtons.contains(w->objectName()))
                controls << w;
        }
        for (const QPointer<QWidget> &control : std::as_const(controls)) {
            if (!page || !page->isVisible())
                return;
            if (!control || !control->isVisible() || !control->isEnabled())
                continue;
            QString name = control->objectName();
            if (auto *button = qobject_cast<QAbstractButton *>(control.data()); button && name.isEmpty())
                name = button->text();
            openAndRead(
                [control] {
                    if (auto *row = qobject_cast<PressableRow *>(control.data()))
                        row->press();
                    else if (auto *button = qobject_cast<QAbstractButton *>(control.data()))
                        button->click();
                },
                host, where + QStringLiteral(" > ") + name, false);
        }
    }

    // Every row of the settings page, and what each opens; `flows` walk the rows whose way
    // through goes past a question (the file dialogs behind them are fakes).
    void walkSettings(SettingsPage *settings, QWidget *host, const QMap<QString, std::function<void()>> &flows)
    {
        QTest::qWait(200);
        look(QStringLiteral("settings page"));
        const QList<SettingsLinkRow *> rows = settings->findChildren<SettingsLinkRow *>();
        QVERIFY(rows.size() > 5);
        for (SettingsLinkRow *row : rows) {
            if (!row->isVisible() || kLeavingButtons.contains(row->objectName()))
                continue;
            const QString place = row->objectName();
            if (flows.contains(place))
                flows.value(place)();
            else
                openAndRead([row] { row->press(); }, host, place, true);
            QVERIFY2(settings->isVisible(), qPrintable(place + QStringLiteral(" closed the settings page")));
        }
    }

    // Confirms the question a row asks and reads the outcome's message.
    void confirmAndRead(SettingsLinkRow *row, const QString &question, const QString &where)
    {
        row->press();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = dialogNamed(question)) != nullptr);
        QTest::qWait(100);
        look(where + QStringLiteral(" > ") + question);
        dialog->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!row->isBusy(), 30000);
        QTest::qWait(300);
        look(where + QStringLiteral(" > outcome"));
        closeDialogs();
    }

    // `places` were reached, and nothing foreign was met on the way.
    void report(const QStringList &places)
    {
        for (const QString &place : places)
            QVERIFY2(m_visited.contains(place), qPrintable(place + QStringLiteral(" was not reached")));
        QStringList found;
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it)
            found << it.value() + QStringLiteral(": ") + it.key();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QStringList clipped;
        for (auto it = m_clipped.cbegin(); it != m_clipped.cend(); ++it)
            clipped << it.value() + QStringLiteral(": ") + it.key();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        // The walk reached every flow's end through the fakes, never the platform's dialog.
        QVERIFY2(m_fileDialogs.isEmpty(), qPrintable(m_fileDialogs.join(QStringLiteral(", "))));
    }

    void start(const QString &language)
    {
        m_foreign = catalogueWords(QStringLiteral("en"))
                        .unite(catalogueWords(QStringLiteral("it")))
                        .subtract(catalogueWords(language));
        m_found.clear();
        m_clipped.clear();
        m_fileDialogs.clear();
        m_visited.clear();
    }

    QStringList m_fileDialogs;
    QSet<QString> m_visited;

private Q_SLOTS:
    void initTestCase() { QAccessible::setActive(true); }

    void noForeignWordFromTheVaultAndSettingsPages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << QStringLiteral("de");
        QTest::newRow("fr") << QStringLiteral("fr");
    }
    void noForeignWordFromTheVaultAndSettingsPages()
    {
        QFETCH(QString, language);
        start(language);

        QTemporaryDir data;
        Desktop desktop(data.path());
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        // Empty lists where the fake server has no answer of its own, so that those pages show
        // their own texts rather than a failure.
        for (const char *path : {"/api/emergency-access", "/api/secrets/projects"}) {
            server.addRoute("GET", QString::fromLatin1(path),
                            [](const TestHttpRequest &) { return TestHttpResponse::json(200, R"({"data":[]})"); });
        }
        // Devices with both dates the devices page shows, the longest a date and time can be.
        QJsonObject current{{"id", "d1"},
                            {"name", "Thinkpad"},
                            {"type", 10},
                            {"deviceIdentifier", "walk-device"},
                            {"lastSeenAt", "2026-12-30T22:58:00Z"},
                            {"isCurrent", true}};
        QJsonObject wiped = current;
        wiped.insert("id", "d2");
        wiped.insert("deviceIdentifier", "other-device");
        wiped.insert("isCurrent", false);
        wiped.insert("wipeRequestedAt", "2026-12-15T22:58:00Z");
        server.setDevices({current, wiped});
        SignedInApp app(data.path());
        app.overrides = desktop.overrides();
        app.setServer(server.baseUrl());
        app.start();
        app.root->resize(kWindowSize);
        app.scope->setPreferredLocale(language);
        QTRY_COMPARE_WITH_TIMEOUT(app.router->route(), Route::Login, 10000);
        look(QStringLiteral("login page"));
        QVERIFY(app.signInAccount());
        QTRY_VERIFY_WITH_TIMEOUT(
            app.router->route() == Route::Vault
                && std::holds_alternative<ServerVaultStateLoaded>(app.container->read(serverVaultNotifierProvider)),
            20000);
        auto *vault = qobject_cast<VaultPage *>(app.router->screen());
        QVERIFY(vault);
        QTest::qWait(200);
        look(QStringLiteral("vault page"));

        // The vault page's dialogs and pages.
        vault->sidebar()->findChild<QToolButton *>(QStringLiteral("newItem"))->click();
        QTRY_VERIFY(!openDialogs().isEmpty());
        look(QStringLiteral("new item dialog"));
        closeDialogs();
        showShortcutsHelpDialog(vault);
        look(QStringLiteral("shortcuts help"));
        closeDialogs();
        VaultEditPage *editor = VaultEditPage::open(
            vault, *app.container,
            VaultEditPage::blankItem(CipherType::Login, std::nullopt, QDateTime::currentDateTimeUtc()));
        QTRY_VERIFY(editor->isVisible());
        look(QStringLiteral("item editor"));
        editor->findChild<QToolButton *>(QStringLiteral("generatePassword"))->click();
        QTRY_VERIFY(!openDialogs().isEmpty());
        look(QStringLiteral("password generator"));
        closeDialogs();
        editor->dismiss();

        // The settings page and every page its rows open, with the dialogs their buttons open.
        vault->sidebar()->findChild<QToolButton *>(QStringLiteral("settings"))->click();
        SettingsPage *settings = nullptr;
        QTRY_VERIFY((settings = vault->findChild<SettingsPage *>()) && settings->isVisible());
        // The walk reads the page at the size a user sees it: a squeezed page elides and hides texts.
        QCOMPARE(settings->size(), app.root->size());
        const auto row = [settings](const char *name) {
            return settings->findChild<SettingsLinkRow *>(QLatin1String(name));
        };
        QMap<QString, std::function<void()>> flows;
        flows.insert(QStringLiteral("exportCsvRow"), [&] {
            confirmAndRead(row("exportCsvRow"), QStringLiteral("exportWarning"), QStringLiteral("CSV export"));
        });
        // A folder that is not there: the export's failure, in the user's words.
        flows.insert(QStringLiteral("exportJsonRow"), [&] {
            desktop.exportDialog->target = data.filePath(QStringLiteral("missing/export.json"));
            confirmAndRead(row("exportJsonRow"), QStringLiteral("exportWarning"), QStringLiteral("JSON export"));
        });
        walkSettings(settings, vault, flows);
        report({QStringLiteral("CSV export > exportWarning"), QStringLiteral("JSON export > outcome"),
                QStringLiteral("secretsManagerSectionRow > addButton > projectDialog"),
                QStringLiteral("profilesSectionRow > emptyNewProfileButton")});
    }

    void noForeignWordFromTheLocalVaultsSettings_data() { noForeignWordFromTheVaultAndSettingsPages_data(); }
    void noForeignWordFromTheLocalVaultsSettings()
    {
        QFETCH(QString, language);
        start(language);

        Desktop desktop(QDir::tempPath());
        // The cloud backup's tokens live in the system keyring, which a test run has not.
        std::vector<Override> overrides = desktop.overrides();
        overrides.push_back(keychainProvider.overrideWithValue(std::make_shared<InMemoryKeychain>()));
        LocalTestEnv env(std::move(overrides));
        desktop.exportDialog->target = env.dir.filePath(QStringLiteral("export.csv"));
        desktop.backupDialogs->target = env.dir.filePath(QStringLiteral("backup.db"));
        env.preferences->setValue("sv_vault_mode", vaultModeText(VaultMode::Local));
        awaitTask(env.auth().createVault(QStringLiteral("correct horse")));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("mail"))));
        QWidget root;
        LocalizationScope scope(&root, language, {language});
        auto *vault = localVaultPage(*env.container, &root);
        root.resize(kWindowSize);
        vault->resize(kWindowSize);
        root.show();
        QTest::qWait(200);
        look(QStringLiteral("local vault page"));

        SettingsPage *settings = SettingsPage::open(vault, *env.container, defaultSettingsPageLinks());
        QTRY_VERIFY(settings->isVisible());
        const auto row = [settings](const char *name) {
            return settings->findChild<SettingsLinkRow *>(QLatin1String(name));
        };
        QMap<QString, std::function<void()>> flows;
        flows.insert(QStringLiteral("exportCsvRow"), [&] {
            confirmAndRead(row("exportCsvRow"), QStringLiteral("exportWarning"), QStringLiteral("CSV export"));
        });
        flows.insert(QStringLiteral("backupRow"), [&] {
            openAndRead([&] { row("backupRow")->press(); }, vault, QStringLiteral("backup"), false);
            QTRY_VERIFY_WITH_TIMEOUT(!row("backupRow")->isBusy(), 30000);
            look(QStringLiteral("backup > outcome"));
        });
        // A file that is no vault: the restore's failure, and the vault stays open for the rest.
        flows.insert(QStringLiteral("restoreRow"), [&] {
            QFile notAVault(env.dir.filePath(QStringLiteral("notes.db")));
            QVERIFY(notAVault.open(QIODevice::WriteOnly));
            notAVault.write("not a vault\n");
            notAVault.close();
            desktop.backupDialogs->source = notAVault.fileName();
            confirmAndRead(row("restoreRow"), QStringLiteral("restoreConfirm"), QStringLiteral("restore"));
        });
        walkSettings(settings, vault, flows);
        report({QStringLiteral("backup > outcome"), QStringLiteral("restore > restoreConfirm"),
                QStringLiteral("restore > outcome"), QStringLiteral("migrateRow > migrationDialog"),
                QStringLiteral("cloudBackupRow > connect > megaAuthDialog"),
                QStringLiteral("cloudBackupRow > clientIdButton > cloudClientIdDialog")});
    }
};

OLVARIN_TEST(TestTextsInLanguage)
#include "tst_texts_in_language.moc"
