// What a German or French user meets from the vault page and the settings page, read the way a
// screen reader reads it: no English or Italian word that their own catalogue does not use.
#include "core/widgets/overlay_page.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/vault/domain/vault_notifier.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/shortcuts_help_dialog.h"
#include "features/vault/presentation/vault_page.h"
#include "features/vault/presentation/vault_sidebar.h"
#include "support/signed_in_app.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Shorter words are too often shared between languages ("Name", "Tags") to tell anything.
const QRegularExpression kWord(QStringLiteral("\\p{L}{4,}"));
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

// Rows that open the platform's file dialog, which waits for a person.
const QStringList kFileDialogRows{QStringLiteral("exportCsvRow"), QStringLiteral("exportJsonRow"),
                                  QStringLiteral("backupRow"), QStringLiteral("restoreRow")};

} // namespace

class TestTextsInLanguage : public QObject
{
    Q_OBJECT

    QSet<QString> m_foreign;
    // "word" in "text" -> where it was first met.
    QMap<QString, QString> m_found;

    // Reads every window on screen and notes each foreign word with where it was met.
    void look(const QString &where)
    {
        for (QWidget *window : visibleWindows()) {
            for (const QString &text : shownTexts(window)) {
                QString words = text;
                for (const QString &name : kProductNames)
                    words.remove(name);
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

private slots:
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
        m_foreign = catalogueWords(QStringLiteral("en")).unite(catalogueWords(QStringLiteral("it")))
                        .subtract(catalogueWords(language));
        m_found.clear();

        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        // Empty lists where the fake server has no answer of its own, so that those pages show
        // their own texts rather than a failure.
        for (const char *path : {"/api/emergency-access", "/api/secrets/projects"}) {
            server.addRoute("GET", QString::fromLatin1(path),
                            [](const TestHttpRequest &) { return TestHttpResponse::json(200, R"({"data":[]})"); });
        }
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        app.scope->setPreferredLocale(language);
        QTRY_COMPARE_WITH_TIMEOUT(app.router->route(), Route::Login, 10000);
        look(QStringLiteral("login page"));
        QVERIFY(app.signInAccount());
        QTRY_VERIFY_WITH_TIMEOUT(app.router->route() == Route::Vault
                                     && std::holds_alternative<VaultStateLoaded>(app.container->read(vaultNotifierProvider)),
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
        VaultEditPage *editor = VaultEditPage::open(vault, *app.container,
                                                    VaultEditPage::blankItem(CipherType::login, std::nullopt, QDateTime::currentDateTimeUtc()));
        QTRY_VERIFY(editor->isVisible());
        look(QStringLiteral("item editor"));
        editor->findChild<QToolButton *>(QStringLiteral("generatePassword"))->click();
        QTRY_VERIFY(!openDialogs().isEmpty());
        look(QStringLiteral("password generator"));
        closeDialogs();
        editor->dismiss();

        // The settings page and every page its rows open.
        vault->sidebar()->findChild<QToolButton *>(QStringLiteral("settings"))->click();
        SettingsPage *settings = nullptr;
        QTRY_VERIFY((settings = vault->findChild<SettingsPage *>()) && settings->isVisible());
        QTest::qWait(200);
        look(QStringLiteral("settings page"));
        const QList<SettingsLinkRow *> rows = settings->findChildren<SettingsLinkRow *>();
        QVERIFY(rows.size() > 5);
        for (SettingsLinkRow *row : rows) {
            if (!row->isVisible() || kFileDialogRows.contains(row->objectName()))
                continue;
            const QString place = row->objectName();
            const QList<OverlayPage *> before = vault->findChildren<OverlayPage *>();
            row->press();
            QTest::qWait(400);
            look(place);
            closeDialogs();
            for (OverlayPage *page : vault->findChildren<OverlayPage *>()) {
                if (!before.contains(page))
                    page->dismiss();
            }
            QTest::qWait(50);
        }
        QStringList found;
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it)
            found << it.value() + QStringLiteral(": ") + it.key();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

OLVARIN_TEST(TestTextsInLanguage)
#include "tst_texts_in_language.moc"
