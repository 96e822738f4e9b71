/*
 * Drives the secrets manager's real widgets with Qt Test against a fake HTTP server, checking both
 * what the widgets show and which requests reach the server. A page test builds a PageFixture,
 * seeds server records, calls open(), acts on child widgets found by object name, and then reads
 * labels, the fake clipboard or the recorded requests. Answers and dialog teardown arrive in later
 * event loop turns, so results are polled with the QTRY macros before plain comparisons follow.
 * Records seeded before open() are in the first lists, while records, delays and refusals set
 * afterwards affect later requests. A few checks of pure text and date functions need no page.
 */
#include "secrets_env.h"

#include "core/l10n/locale_format.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/domain/account_vault.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/secrets_manager/presentation/machine_account_dialogs.h"
#include "features/secrets_manager/presentation/machine_accounts_tab.h"
#include "features/secrets_manager/presentation/project_detail_page.h"
#include "features/secrets_manager/presentation/project_dialog.h"
#include "features/secrets_manager/presentation/projects_tab.h"
#include "features/secrets_manager/presentation/secret_form_dialog.h"
#include "features/secrets_manager/presentation/secret_tile.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"
#include "features/secrets_manager/presentation/secrets_manager_page.h"
#include "l10n/app_localizations.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"
#include "support/fake_clipboard.h"
#include "support/fake_secrets_server.h"
#include "support/dialog_driver.h"
#include "test_main/olvarin_test.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

std::shared_ptr<const AppLocalizations> english()
{
    return lookupAppLocalizations(QStringLiteral("en"));
}

// The secrets manager opened over a host, signed in, with the vault's keys, on a fake server.
struct PageFixture
{
    // Members are initialised in declaration order, and env's initialiser reads clipboard and
    // clock, so both must stay declared above it. Destruction runs the other way round: root and
    // its child widgets go before the server and env.
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // Noon UTC on 10 May 2026. Time is moved by hand with advance(), so the clipboard tests step
    // over the 30 s limit without waiting for it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(
        QDateTime(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC));
    SecretsEnv env;
    FakeSecretsServer server{env.server};
    QWidget root;
    // scope and host are children of root and are deleted with it, hence the raw pointers.
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);
    SecretsManagerPage *page = nullptr;

    // The container receives the same fake instances that the fixture keeps, so what the page
    // copies can be read back through clipboard, and advancing clock moves the time the page sees.
    // Passing false gives an environment that is not signed in.
    explicit PageFixture(bool signedIn = true)
        : env(signedIn, true,
              {clipboardProvider.overrideWithValue(clipboard), clockProvider.overrideWithValue(clock),
               accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>())})
    {
        root.resize(900, 760);
        host->resize(900, 760);
    }

    // Opens the page over host and returns once the three lists have finished loading. page stays
    // null until this has run, so tests call it before they touch a tab.
    void open()
    {
        root.show();
        page = SecretsManagerPage::open(host, *env.container);
        settle();
    }
    // Waits for loading to end, not for success: a list that ended in an error passes too, which
    // is what lets the signed-out page be opened the same way. A timeout here records a failure
    // and returns from this helper, not from the calling test slot.
    void settle()
    {
        QTRY_VERIFY(!env.container->read(secretsProjectsProvider).isLoading());
        QTRY_VERIFY(!env.container->read(secretsListProvider(QString())).isLoading());
        QTRY_VERIFY(!env.container->read(machineAccountsProvider).isLoading());
    }
    // Builds a secret the way the server holds it, with key and value encrypted by the
    // environment. Without a project the ProjectId field is left out rather than set to null.
    QJsonObject secretRecord(const QString &id, const QString &key, const QString &value,
                             std::optional<QString> project = std::nullopt)
    {
        QJsonObject record{{"Id", id}, {"Key", env.encrypt(key)}, {"Value", env.encrypt(value)}};
        if (project)
            record.insert("ProjectId", *project);
        return record;
    }
    // Returns a snapshot of the recorded requests in the server's order, so it has to be called
    // again inside a QTRY macro to see new ones. The path is matched by prefix:
    // "/api/secrets/projects" also counts a request to "/api/secrets/projects/p1", which makes a
    // zero count cover the whole collection.
    QList<TestHttpRequest> sent(const QByteArray &method, const QString &pathPrefix) const
    {
        QList<TestHttpRequest> out;
        for (const TestHttpRequest &r : env.server.requests())
            if (r.method == method && r.path.startsWith(pathPrefix))
                out << r;
        return out;
    }
};

// Waits until a visible top-level widget of type T has the given object name, and returns it.
// Dialogs appear after requests or queued events, so callers also use this as the wait for the
// step that opens one. If none shows up before the timeout, the failure is recorded and the result
// is null.
template<typename T>
T *openDialog(const char *name)
{
    T *found = nullptr;
    // QTRY_VERIFY contains a bare return on failure, which does not compile in a function that
    // returns a pointer, so it runs inside a lambda returning void.
    [&] {
        // The condition is itself a lambda called on the spot, so the top-level widgets are
        // searched again at each poll.
        QTRY_VERIFY([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible() && d->objectName() == QLatin1String(name))
                    found = d;
            return found != nullptr;
        }());
    }();
    return found;
}

// Looks for the bar in the window that contains context. A dialog is its own window, so a message
// shown in a dialog is found from the dialog, while a tile leads to the main window. Without a bar
// the text is empty.
QString snackText(QWidget *context)
{
    auto *bar = context->window()->findChild<SnackBar *>();
    return bar ? bar->text() : QString();
}

// Collects the texts of the labels with this name, skipping hidden ones. Visibility is judged
// relative to the given widget, so a tab that is not the current one can still be read, although
// the tab widget keeps it hidden.
QStringList labelTexts(QWidget *in, const char *name)
{
    QStringList texts;
    for (QLabel *label : in->findChildren<QLabel *>(QLatin1String(name)))
        if (label->isVisibleTo(in))
            texts << label->text();
    return texts;
}

} // namespace

// Qt Test runs the private slots through the meta-object. A slot whose name ends in _data supplies
// rows for the slot of the same name without that ending, which then runs once per row. Fixtures
// are locals of the slots, so neither widgets nor server records carry over from one row to the
// next.
class TestSecretsManagerPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows lie on both sides of the bounds 6 and 32: 3 characters are padded to 6 dots, 10
    // stay 10, and 50 and 100 are both cut to 32. The length of a hidden value therefore shows
    // only between those bounds, and an empty value looks like a short one.
    void hiddenValueShowsBoundedDots_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("dots");
        QTest::newRow("empty") << 0 << 6;
        QTest::newRow("3 chars") << 3 << 6;
        QTest::newRow("10 chars") << 10 << 10;
        QTest::newRow("50 chars") << 50 << 32;
        QTest::newRow("100 chars") << 100 << 32;
    }
    void hiddenValueShowsBoundedDots()
    {
        QFETCH(int, length);
        QFETCH(int, dots);
        QCOMPARE(SecretTile::mask(QString(length, QLatin1Char('x'))), QString(dots, QChar(0x2022)));
    }

    void tabsListsAndTheirTexts()
    {
        PageFixture f;
        // The second project has an encrypted empty name and no UpdatedAt. Its row must read
        // "(unnamed)" rather than be blank, and the check on the update time uses the first row.
        f.server.projects = {
            QJsonObject{{"Id", "p1"}, {"Name", f.env.encrypt("Infra")}, {"UpdatedAt", f.server.updatedAt}},
            QJsonObject{{"Id", "p2"}, {"Name", f.env.encrypt("")}}};
        f.open();
        QTabWidget *tabs = f.page->tabs();
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
                 (QStringList{"Projects", "All secrets", "Machine accounts"}));
        QCOMPARE(labelTexts(f.page->projectsTab(), "projectName"), (QStringList{"Infra", "(unnamed)"}));
        // The expected time is built from the instant with the app's own formatter instead of
        // being spelled out, so a change of date pattern does not break this check.
        const QString updated = "Updated: "
                                + LocaleFormat::dateTimeWithSeconds(
                                    *english(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
        QCOMPARE(labelTexts(f.page->projectsTab(), "projectUpdated").first(), updated);
        QCOMPARE(labelTexts(f.page->allSecretsTab(), "emptyText"), QStringList{"No secrets yet."});
        QCOMPARE(labelTexts(f.page->machineAccountsTab(), "emptyText"), QStringList{"No machine accounts."});
        // Only the beginning is compared, up to the header name and its separator; what follows it
        // in the example is left open.
        QVERIFY(labelTexts(f.page->machineAccountsTab(), "usageExample")
                    .first()
                    .startsWith("GET /api/secrets/by-token\nX-Vexa-Secrets-Token: "));

        // Without a sign-in the list ends in an error, which must appear as text in the tab
        // instead of the empty-list message.
        PageFixture signedOut(false);
        signedOut.open();
        QCOMPARE(labelTexts(signedOut.page->projectsTab(), "listError"),
                 QStringList{"Error: You are not signed in. Sign in and try again."});
    }

    void tileRevealsAndCopiesTheRealValue()
    {
        PageFixture f;
        f.server.secrets = {f.secretRecord("s1", "API_TOKEN", "abc")};
        f.open();
        auto *tile = f.page->allSecretsTab()->findChild<SecretTile *>();
        QVERIFY(tile);
        auto *value = tile->findChild<QLabel *>("secretValue");
        auto *reveal = tile->findChild<QToolButton *>("revealButton");
        // The value "abc" has 3 characters but shows 6 dots, the lower bound of the mask.
        QCOMPARE(value->text(), QString(6, QChar(0x2022)));
        QCOMPARE(reveal->toolTip(), QStringLiteral("Show"));
        // Copying happens while the value is still hidden, which proves that the button takes the
        // secret itself and not the dots in the label.
        tile->findChild<QToolButton *>("copyButton")->click();
        QCOMPARE(f.clipboard->text(), QStringLiteral("abc"));
        // The copy must be marked as secret content, not just carry the right text.
        QCOMPARE(f.clipboard->lastContent(), Clipboard::Content::Secret);
        QCOMPARE(snackText(tile), QStringLiteral("Copied to clipboard"));
        reveal->click();
        QCOMPARE(value->text(), QStringLiteral("abc"));
        QCOMPARE(reveal->toolTip(), QStringLiteral("Hide"));
        // A selection would go to the X11 primary selection, which the clipboard service never
        // empties: the copy button is the one way out.
        QCOMPARE(value->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
                 Qt::TextInteractionFlags());
    }

    // A secret's value and a machine account's token leave the clipboard as a vault password
    // does: 30 s later, or at once with the lock, unless the user copied something else since.
    void copiedValuesAndTokensLeaveTheClipboard_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("then"); // "wait", "lock" or "copy other, lock"
        QTest::addColumn<QString>("left");
        // Two kinds of copied text times three endings give six rows. The row names are formatted
        // at run time, so addRow is used here instead of newRow.
        for (const bool token : {false, true}) {
            const char *what = token ? "token" : "value";
            QTest::addRow("%s, 30 s later", what) << token << "wait"
                                                  << "";
            QTest::addRow("%s, lock", what) << token << "lock"
                                            << "";
            QTest::addRow("%s, other text then lock", what) << token << "copy other, lock"
                                                            << "notes";
        }
    }
    void copiedValuesAndTokensLeaveTheClipboard()
    {
        QFETCH(bool, token);
        QFETCH(QString, then);
        QFETCH(QString, left);
        PageFixture f;
        f.server.secrets = {f.secretRecord("s1", "API_TOKEN", "abc")};
        f.open();
        const QString copied = token ? QStringLiteral("vexa_sm_abc_secret") : QStringLiteral("abc");
        // The token dialog is closed before the clock moves, so the later clearing must not depend
        // on the dialog that started the copy. The value is copied from its tile, which stays
        // open.
        if (token) {
            f.page->machineAccountsTab()->showTokenDialog(copied);
            auto *dialog = openDialog<MachineTokenDialog>("machineTokenDialog");
            dialog->findChild<QPushButton *>("copyTokenButton")->click();
            dialog->findChild<QPushButton *>("understoodButton")->click();
        } else {
            f.page->allSecretsTab()->findChild<SecretTile *>()->findChild<QToolButton *>("copyButton")->click();
        }
        QCOMPARE(f.clipboard->text(), copied);
        QCOMPARE(f.clipboard->lastContent(), Clipboard::Content::Secret);
        // At 29 s the text must still be there; the one further second in the "wait" rows reaches
        // 30 s exactly and must clear it.
        f.clock->advance(std::chrono::seconds(29));
        QCOMPARE(f.clipboard->text(), copied);
        if (then == QLatin1String("wait")) {
            f.clock->advance(std::chrono::seconds(1));
        } else {
            // Replaces the copied text before the lock. The lock must then leave "notes" alone,
            // because it no longer finds the secret it was meant to remove.
            if (then.startsWith(QLatin1String("copy other")))
                f.clipboard->setText(QStringLiteral("notes"));
            f.env.container->read(lockNotifierProvider.notifier).lock();
        }
        QCOMPARE(f.clipboard->text(), left);
    }

    // The name is read when the dialog closes: Save stores it trimmed, Cancel or a blank name
    // stores nothing.
    void projectDialogStoresTheNameOfSave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("stored");
        QTest::newRow("saved, trimmed") << "  Alpha  "
                                        << "saveButton" << true;
        QTest::newRow("cancelled") << "Alpha"
                                   << "cancelButton" << false;
        QTest::newRow("blank") << "   "
                               << "saveButton" << false;
    }
    void projectDialogStoresTheNameOfSave()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(bool, stored);
        PageFixture f;
        f.open();
        // QPointer becomes null when the dialog is deleted, so the wait below covers its deletion
        // and not merely its closing.
        QPointer<QDialog> dialog = showProjectDialog(f.page->projectsTab(), *f.env.container);
        dialog->findChild<QLineEdit *>("projectNameField")->setText(typed);
        dialog->findChild<QPushButton *>(button)->click();
        QTRY_VERIFY(!dialog);
        if (stored) {
            QTRY_COMPARE(f.sent("POST", "/api/secrets/projects").size(), 1);
            QTRY_VERIFY(labelTexts(f.page->projectsTab(), "projectName").contains(QStringLiteral("Alpha")));
        } else {
            // A request that must not happen cannot be polled for, so the event loop runs for 50
            // ms to let a stray one arrive before the count is taken.
            QTest::qWait(50);
            QCOMPARE(f.sent("POST", "/api/secrets/projects").size(), 0);
        }
    }

    // The key is judged after trimming but the value is not: three spaces are refused as a key and
    // accepted as a value, since blanks may be part of a secret.
    void formRefusesABlankKeyOrAnEmptyValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blank key") << "   "
                                   << "v" << false;
        QTest::newRow("empty value") << "KEY"
                                     << "" << false;
        QTest::newRow("blank value is a value") << "KEY"
                                                << "   " << true;
    }
    void formRefusesABlankKeyOrAnEmptyValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        PageFixture f;
        f.open();
        SecretFormDialog *dialog = SecretFormDialog::show(f.page->allSecretsTab(), *f.env.container, QString());
        dialog->findChild<QLineEdit *>("keyField")->setText(key);
        dialog->findChild<QPlainTextEdit *>("valueField")->setPlainText(value);
        // Taken before the click, because a successful save deletes the dialog and the plain
        // pointer would then dangle.
        QPointer<SecretFormDialog> alive(dialog);
        dialog->findChild<QPushButton *>("saveButton")->click();
        if (!accepted) {
            // The refusal comes straight from the click, with no request involved, so these checks
            // need no waiting. The dialog stays open and has to be closed by hand.
            QCOMPARE(snackText(dialog), QStringLiteral("Key and value are required."));
            QVERIFY(!dialog->isBusy());
            QCOMPARE(f.sent("POST", "/api/secrets/items").size(), 0);
            dialog->close();
            return;
        }
        // The dialog disappears once the save has gone through, so the request can be counted
        // without polling. The tile needs its own wait, as the list is updated separately.
        QTRY_VERIFY(!alive);
        QCOMPARE(f.sent("POST", "/api/secrets/items").size(), 1);
        QTRY_COMPARE(f.page->allSecretsTab()->findChildren<SecretTile *>().size(), 1);
    }

    void newSecretOnAProjectPageLandsInTheProject()
    {
        PageFixture f;
        f.server.projects = {QJsonObject{{"Id", "p1"}, {"Name", f.env.encrypt("Infra")}}};
        f.open();
        auto *detail = ProjectDetailPage::open(f.page, *f.env.container,
                                               SecretsProject{"p1", "Infra", QDateTime::currentDateTimeUtc()});
        // settle() does not cover this list. Secrets are held per project id, and the entry for
        // "p1" starts loading when the detail page opens.
        QTRY_VERIFY(!f.env.container->read(secretsListProvider(QStringLiteral("p1"))).isLoading());
        // target includes the query string, which shows that the filter by project is sent to the
        // server.
        QCOMPARE(f.sent("GET", "/api/secrets/items").last().target, QStringLiteral("/api/secrets/items?projectId=p1"));
        detail->findChild<QPushButton *>("addButton")->click();
        auto *dialog = openDialog<SecretFormDialog>("secretFormDialog");
        auto *project = dialog->findChild<QComboBox *>("projectChoice");
        QCOMPARE(project->currentText(), QStringLiteral("Infra"));
        project->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is emitted by hand to stand for the click.
        Q_EMIT project->activated(0); // "— No project —"
        QCOMPARE(project->currentText(), QStringLiteral("— No project —"));
        dialog->findChild<QLineEdit *>("keyField")->setText(" DB_URL ");
        dialog->findChild<QPlainTextEdit *>("valueField")->setPlainText("postgres://x");
        dialog->findChild<QPlainTextEdit *>("noteField")->setPlainText("   ");
        dialog->save();
        // The dialog was set to no project, yet the secret must land in the page's project: the
        // tile appears here and the request below carries "p1".
        QTRY_COMPARE(detail->findChildren<SecretTile *>().size(), 1);
        const QJsonObject body = f.sent("POST", "/api/secrets/items").first().json().object();
        QCOMPARE(body.value("ProjectId").toString(), QStringLiteral("p1"));
        // isNull() is false for a missing field, so Note must be present and explicitly null. That
        // is how a blank note is sent for a new secret.
        QVERIFY(body.value("Note").isNull());
        QCOMPARE(detail->findChild<QLabel *>("secretKey")->text(), QStringLiteral("DB_URL"));
    }

    // For an existing secret, clearing the note is sent as a plain empty string, neither encrypted
    // nor null. The comparison with QJsonValue("") would fail for null and for a missing field as
    // well, so all three cases stay distinct.
    void editingClearsTheNoteWithAnEmptyText()
    {
        PageFixture f;
        QJsonObject record = f.secretRecord("s1", "K", "V");
        record.insert("Note", f.env.encrypt("old note"));
        f.server.secrets = {record};
        f.open();
        auto *tile = f.page->allSecretsTab()->findChild<SecretTile *>();
        QCOMPARE(tile->findChild<QLabel *>("secretNote")->text(), QStringLiteral("old note"));
        tile->edit();
        auto *dialog = openDialog<SecretFormDialog>("secretFormDialog");
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Edit secret"));
        dialog->findChild<QPlainTextEdit *>("noteField")->clear();
        dialog->save();
        QTRY_COMPARE(f.sent("PUT", "/api/secrets/items/s1").size(), 1);
        QCOMPARE(f.sent("PUT", "/api/secrets/items/s1").first().json().object().value("Note"), QJsonValue(""));
    }

    // The list shows a project with an empty name as "(unnamed)", but the question quotes the
    // stored name, so the quotes are empty. Cancelling must send nothing, and confirming must
    // delete exactly this project.
    void deletingAsksFirstAndQuotesTheStoredName()
    {
        PageFixture f;
        f.server.projects = {QJsonObject{{"Id", "p1"}, {"Name", f.env.encrypt("")}}};
        f.open();
        auto *tab = f.page->projectsTab();
        QMenu *menu = tab->findChild<QToolButton *>("menuButton")->menu();
        // Actions are addressed by position, so reordering the project menu means changing the
        // index here and in the second round below.
        menu->actions().at(1)->trigger();
        auto *dialog = openDialog<QDialog>("deleteProjectDialog");
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("Delete project \"\" and all its secrets? This action is irreversible."));
        dialog->findChild<QPushButton *>("cancel")->click();
        QCOMPARE(f.sent("DELETE", "/api/secrets/projects").size(), 0);
        tab->findChild<QToolButton *>("menuButton")->menu()->actions().at(1)->trigger();
        openDialog<QDialog>("deleteProjectDialog")->findChild<QPushButton *>("confirm")->click();
        // The empty text appears after the deletion has been answered, so the request can be
        // counted afterwards without polling.
        QTRY_COMPARE(labelTexts(tab, "emptyText"), QStringList{"No projects yet."});
        QCOMPARE(f.sent("DELETE", "/api/secrets/projects/p1").size(), 1);
    }

    // The parts have a fixed order: prefix, expiry, last use, then the note for an account without
    // projects. A part that does not apply is dropped together with its separator, so "prefix
    // only" has no trailing dot.
    void accountRowSubtitle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<bool>("expires");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("expected");
        const QDateTime when(QDate(2026, 7, 1), QTime(9, 30, 15, 250), Qt::LocalTime);
        const QString used = "Last used: " + LocaleFormat::dateTimeWithSeconds(*english(), when);
        QTest::newRow("prefix only") << "en" << QStringList{"p1"} << false << false << "Prefix: abc";
        QTest::newRow("unrestricted") << "en" << QStringList{} << false << false
                                      << "Prefix: abc · All projects (no restriction)";
        QTest::newRow("all parts") << "en" << QStringList{} << true << true
                                   << "Prefix: abc · Expires on 7/1/2026 · " + used
                                          + " · All projects (no restriction)";
        // French keeps a no-break space before each colon, which a colon joined in code never had.
        const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
        QTest::newRow("all parts, French")
            << "fr" << QStringList{"p1"} << true << true
            << QString::fromUtf8("Préfixe\u00a0: abc · Expire le %1 · Dernière utilisation\u00a0: %2")
                   .arg(LocaleFormat::date(*fr, when.date()), LocaleFormat::dateTimeWithSeconds(*fr, when));
    }
    void accountRowSubtitle()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, projects);
        QFETCH(bool, expires);
        QFETCH(bool, used);
        QFETCH(QString, expected);
        // Must stay equal to the time in the data function, from which the expected texts were
        // built. The account stores it in UTC while the text shows the local day: in a zone ten
        // hours ahead, 09:30 on 1 July is 23:30 UTC on 30 June, and the subtitle must still say
        // 7/1/2026.
        const QDateTime when(QDate(2026, 7, 1), QTime(9, 30, 15, 250), Qt::LocalTime);
        MachineAccount account{"m1", "CI", "abc", projects, false, std::nullopt, std::nullopt};
        if (expires)
            account.expiresAt = when.toUTC();
        if (used)
            account.lastAccessedAt = when.toUTC();
        const auto l = lookupAppLocalizations(language);
        QCOMPARE(MachineAccountsTab::subtitle(account, *l), expected);
    }

    void disabledAccountOffersEnableWithoutConfirmation()
    {
        PageFixture f;
        f.server.accounts = {QJsonObject{{"Id", "m1"}, {"Name", "CI"}, {"TokenPrefix", "abc"}, {"Disabled", true}}};
        f.open();
        auto *tab = f.page->machineAccountsTab();
        QVERIFY(tab->findChild<QLabel *>("disabledChip"));
        QAction *toggle = tab->findChild<QAction *>("toggleAction");
        QCOMPARE(toggle->text(), QStringLiteral("Enable"));
        toggle->trigger();
        QTRY_COMPARE(f.sent("PUT", "/api/secrets/machine-accounts/m1").size(), 1);
        // The whole body is compared, so the update carries the changed flag alone and does not
        // resend the name or the projects.
        QCOMPARE(f.sent("PUT", "/api/secrets/machine-accounts/m1").first().json().object(),
                 (QJsonObject{{"Disabled", false}}));
        // The action is looked up again at each poll, so the check does not rely on the old row
        // surviving the update.
        QTRY_COMPARE(tab->findChild<QAction *>("toggleAction")->text(), QStringLiteral("Disable"));
    }

    void createWaitsForTheProjectsAndKeepsTheTickOrder()
    {
        PageFixture f;
        f.server.projects = {QJsonObject{{"Id", "A"}, {"Name", f.env.encrypt("Alpha")}},
                             QJsonObject{{"Id", "B"}, {"Name", f.env.encrypt("Beta")}}};
        f.open();
        // Set after open(), so the page's first load is not slowed. The dialog requests the
        // projects itself, and the 300 ms keep its loading state visible long enough to check; the
        // delay on the POST does the same for the busy state.
        f.server.setDelay("GET", "/api/secrets/projects", 300);
        f.server.setDelay("POST", "/api/secrets/machine-accounts", 300);
        f.page->tabs()->setCurrentIndex(2);
        f.page->machineAccountsTab()->showNewAccountDialog();
        auto *dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        auto *create = dialog->findChild<QPushButton *>("createButton");
        QVERIFY(!create->isEnabled()); // the project list is not there yet
        QVERIFY(dialog->findChild<QLabel *>("projectsLoading")->isVisibleTo(dialog));
        QTRY_VERIFY(create->isEnabled());
        const auto checks = dialog->findChildren<QCheckBox *>("projectCheck");
        QCOMPARE(checks.size(), 2);
        // Beta is ticked, then Alpha, then Beta is taken out and ticked again. Of the ticks that
        // remain, Alpha's is the older one, hence A before B.
        checks[1]->setChecked(true); // Beta
        checks[0]->setChecked(true); // Alpha
        checks[1]->setChecked(false);
        checks[1]->setChecked(true);
        QCOMPARE(dialog->chosenProjects(), (QStringList{"A", "B"}));
        dialog->findChild<QLineEdit *>("accountNameField")->setText("  deploy  ");
        create->click();
        QVERIFY(dialog->isBusy());
        // Either way of blocking the button is accepted, disabling it or hiding it.
        QVERIFY(!create->isEnabled() || !create->isVisible());
        dialog->create(); // a second press while the first runs sends nothing more
        // The token dialog opens after the delayed answer, so by the time the requests are counted
        // a second POST from the extra create() would show up.
        auto *token = openDialog<MachineTokenDialog>("machineTokenDialog");
        const auto posts = f.sent("POST", "/api/secrets/machine-accounts");
        QCOMPARE(posts.size(), 1);
        // Comparing the complete object pins down the trimmed name, the order of the ids, and that
        // a missing expiry is sent as an explicit null.
        QCOMPARE(
            posts.first().json().object(),
            (QJsonObject{{"Name", "deploy"}, {"ProjectIds", QJsonArray{"A", "B"}}, {"ExpiresAt", QJsonValue::Null}}));
        QVERIFY(token->findChild<QLabel *>("tokenText")->text().startsWith("vexa_sm_"));
        QCOMPARE(token->findChild<QLabel *>("tokenText")->textInteractionFlags()
                     & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
                 Qt::TextInteractionFlags()); // copied only by its button
        token->findChild<QPushButton *>("understoodButton")->click();
    }

    void unrestrictedAccountNeedsConfirmation()
    {
        PageFixture f;
        f.open();
        f.page->machineAccountsTab()->showNewAccountDialog();
        auto *dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        // The create button stays disabled until the project list has arrived, so the dialog has
        // to finish loading before create() is called.
        QTRY_VERIFY(dialog->findChild<QPushButton *>("createButton")->isEnabled());
        QVERIFY(dialog->findChild<QLabel *>("allProjectsText")->isVisibleTo(dialog));
        dialog->findChild<QLineEdit *>("accountNameField")->setText("ci");
        dialog->create();
        auto *ask = openDialog<QDialog>("unrestrictedDialog");
        QCOMPARE(ask->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("No project is selected: this account will be able to read every secret you own. "
                                "Create it anyway?"));
        ask->findChild<QPushButton *>("cancel")->click();
        // Gives a request sent despite the cancel time to arrive. The account dialog stays open,
        // so the same one is used for the second attempt.
        QTest::qWait(50);
        QCOMPARE(f.sent("POST", "/api/secrets/machine-accounts").size(), 0);
        dialog->create();
        openDialog<QDialog>("unrestrictedDialog")->findChild<QPushButton *>("confirm")->click();
        openDialog<MachineTokenDialog>("machineTokenDialog");
        // No restriction is sent as an empty array, not as null or by leaving the field out.
        QCOMPARE(f.sent("POST", "/api/secrets/machine-accounts").first().json().object().value("ProjectIds"),
                 QJsonValue(QJsonArray()));
    }

    // A project list that cannot be loaded: the dialog says so and offers a retry, and an
    // account for all projects can still be made after the usual confirmation.
    void failedProjectListOffersRetryAndAnUnrestrictedAccount()
    {
        PageFixture f;
        f.open();
        // Added after open(), so Alpha is known to the server but not to the lists the page has
        // already loaded. The refusal then makes the dialog's own request fail with status 500.
        f.server.projects = {QJsonObject{{"Id", "A"}, {"Name", f.env.encrypt("Alpha")}}};
        f.server.refusal = FakeSecretsServer::Refusal{"GET", "/api/secrets/projects", 500};
        f.page->machineAccountsTab()->showNewAccountDialog();
        auto *dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        auto *create = dialog->findChild<QPushButton *>("createButton");
        auto *retry = dialog->findChild<QPushButton *>("retryProjectsButton");
        QTRY_VERIFY(retry->isVisibleTo(dialog));
        QVERIFY(!dialog->findChild<QLabel *>("projectsError")->text().isEmpty());
        QCOMPARE(retry->accessibleName(), QStringLiteral("Retry"));
        // A failed list does not block creation, unlike one that is still loading.
        QVERIFY(create->isEnabled());

        // Retried while the server still refuses, then once it answers: the projects appear.
        retry->click();
        // A retry returns the dialog to its loading state, so creation is blocked again until the
        // answer arrives.
        QVERIFY(!create->isEnabled());
        QTRY_VERIFY(retry->isVisibleTo(dialog));
        f.server.refusal.reset();
        retry->click();
        QTRY_COMPARE(dialog->findChildren<QCheckBox *>("projectCheck").size(), 1);
        QVERIFY(!retry->isVisibleTo(dialog));
        QVERIFY(create->isEnabled());
        dialog->reject();

        // Failing again in a new dialog: "Create" asks first, then makes an account without a project.
        f.server.refusal = FakeSecretsServer::Refusal{"GET", "/api/secrets/projects", 500};
        f.page->machineAccountsTab()->showNewAccountDialog();
        // The first dialog is hidden by reject(), so the visibility check in openDialog() passes
        // over it even if it has not been deleted yet.
        dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        create = dialog->findChild<QPushButton *>("createButton");
        QTRY_VERIFY(create->isEnabled());
        dialog->findChild<QLineEdit *>("accountNameField")->setText("ci");
        create->click();
        openDialog<QDialog>("unrestrictedDialog")->findChild<QPushButton *>("confirm")->click();
        auto *token = openDialog<MachineTokenDialog>("machineTokenDialog");
        QCOMPARE(f.sent("POST", "/api/secrets/machine-accounts").first().json().object().value("ProjectIds"),
                 QJsonValue(QJsonArray()));
        token->findChild<QPushButton *>("understoodButton")->click();
    }

    // When the answer to the creation holds no token, there is nothing to show the user, so the
    // dialog deletes the new account again, reports the error and stays open for another attempt.
    void answerWithoutTokenDeletesTheAccountAgain()
    {
        PageFixture f;
        f.server.omitToken = true;
        f.open();
        f.server.projects = {QJsonObject{{"Id", "A"}, {"Name", f.env.encrypt("Alpha")}}};
        f.page->machineAccountsTab()->showNewAccountDialog();
        auto *dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        QTRY_VERIFY(dialog->findChild<QPushButton *>("createButton")->isEnabled());
        // With a project ticked the account is restricted, so no confirmation dialog comes between
        // create() and the request.
        dialog->findChild<QCheckBox *>("projectCheck")->setChecked(true);
        dialog->findChild<QLineEdit *>("accountNameField")->setText("ci");
        dialog->create();
        // The busy state must last until the deletion is done as well, since the snack bar text,
        // the DELETE and the emptied account list are checked right after it without polling.
        QTRY_VERIFY(!dialog->isBusy());
        QCOMPARE(snackText(dialog),
                 QStringLiteral("Error: The server's answer did not contain the token, so the new account was removed. "
                                "Please try again."));
        // The trailing slash limits the match to requests for a single account; its id is assigned
        // by the server, so it is not spelled out.
        QCOMPARE(f.sent("DELETE", "/api/secrets/machine-accounts/").size(), 1);
        QVERIFY(f.server.accounts.isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<QPushButton *>("createButton")->isEnabled());
        dialog->reject();
    }

    void tokenDialogClosesOnlyWithIUnderstand()
    {
        PageFixture f;
        f.open();
        f.page->machineAccountsTab()->showTokenDialog(QStringLiteral("vexa_sm_abc_secret"));
        auto *dialog = openDialog<MachineTokenDialog>("machineTokenDialog");
        // Escape, reject() and close() are the usual ways out of a dialog, and none may end this
        // one, because the token could be lost before the user has stored it. Tests that open it
        // therefore leave through the "understoodButton".
        pressEscape(dialog);
        dialog->reject();
        dialog->close();
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>("copyTokenButton")->click();
        QCOMPARE(f.clipboard->text(), QStringLiteral("vexa_sm_abc_secret"));
        QPointer<MachineTokenDialog> alive(dialog);
        dialog->findChild<QPushButton *>("understoodButton")->click();
        QTRY_VERIFY(!alive);
    }

    void pickerOffersTodayUntilFiveYearsOn()
    {
        const QDate today(2026, 5, 10);
        QCOMPARE(NewMachineAccountDialog::firstPickableDay(today), today);
        // Five years are counted as 5 times 365 days. From 10 May 2026 that ends on 9 May 2031, a
        // day short of the anniversary, because 29 February 2028 lies in between.
        QCOMPARE(NewMachineAccountDialog::lastPickableDay(today), today.addDays(1825));
        PageFixture f;
        f.open();
        f.page->machineAccountsTab()->showNewAccountDialog();
        auto *dialog = openDialog<NewMachineAccountDialog>("newMachineAccountDialog");
        QCOMPARE(dialog->findChild<QLabel *>("expiryText")->text(), QStringLiteral("No expiry"));
        dialog->setExpiryDay(QDate(2026, 6, 1));
        QCOMPARE(dialog->findChild<QLabel *>("expiryText")->text(), QStringLiteral("Expires on 6/1/2026"));
        // The chosen day is held as an instant that is midnight at its start in local time, not in
        // UTC.
        QCOMPARE(dialog->expiry()->toLocalTime().time(), QTime(0, 0));
        dialog->findChild<QToolButton *>("clearExpiryButton")->click();
        QCOMPARE(dialog->expiry(), std::nullopt);

        // The picker's day arrives once it is accepted; a cancelled picker changes nothing.
        for (const bool accepted : {false, true}) {
            dialog->pickExpiry();
            QPointer<QDialog> picker = openDialog<QDialog>("expiryPicker");
            // The calendar is moved to 2 July in both rounds, so the cancelled one shows that
            // selecting a day has no effect without the button.
            picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 7, 2));
            if (accepted)
                picker->findChild<QPushButton *>("pickButton")->click();
            else
                picker->reject();
            QTRY_VERIFY(!picker);
            QCOMPARE(dialog->findChild<QLabel *>("expiryText")->text(),
                     accepted ? QStringLiteral("Expires on 7/2/2026") : QStringLiteral("No expiry"));
        }
        dialog->reject();
    }
};

// The class is declared with Q_OBJECT in a .cpp, so moc's output has to be included after it;
// without that include the meta-object would be undefined at link time.
OLVARIN_TEST(TestSecretsManagerPage)
#include "tst_secrets_manager_page.moc"
