/*
 * Opens the cloud backup page over a fake backend and works it as a user would, through tiles,
 * dialogs and snack bars. A test sets the backend's state or failure, opens the page and starts an
 * action as a coroutine; while that is suspended the test waits for a dialog, answers it, and then
 * awaits the task. The backend records its calls in order and counts status refreshes, and
 * together with the last snack bar text this shows what the action did. It can also hold a named
 * call until released, which lets a test look at the page in mid-action.
 */
#include "core/widgets/localization_scope.h"
#include "core/l10n/locale_format.h"
#include "core/widgets/password_field.h"
#include "core/widgets/snack_bar.h"
#include "features/cloud_backup/presentation/backup_picker_dialog.h"
#include "features/cloud_backup/presentation/cloud_backup_page.h"
#include "features/cloud_backup/presentation/cloud_client_id_dialog.h"
#include "features/cloud_backup/presentation/cloud_provider_tile.h"
#include "features/cloud_backup/presentation/mega_auth_dialog.h"
#include "platform/platform_error.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_cloud_backup_page_backend.h"
#include "support/dialog_driver.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Owns one page with its surroundings. Set the backend up first, then call open(): the page asks
// for the status on opening, and tile(), button() and the page pointer are usable only after that.
struct CloudPageFixture
{
    // Kept under its fake type so that tests can set failures and read the recorded calls; the
    // page sees the same object through the base interface.
    std::shared_ptr<FakeCloudBackupPageBackend> backend = std::make_shared<FakeCloudBackupPageBackend>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    // Null until open() has run. The widget tree below root holds the page, so it is not deleted
    // here.
    CloudBackupPage *page = nullptr;

    CloudPageFixture()
    {
        // The override is given a pointer of the interface type, hence the conversion first.
        std::shared_ptr<CloudBackupPageBackend> base = backend;
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{cloudBackupPageBackendProvider.overrideWithValue(base)});
        // Fixes the language to English, because the tests compare whole sentences.
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 800);
        // isVisible() is true just for widgets whose ancestors are shown too, so without this the
        // visibility checks would fail.
        root->show();
    }
    ~CloudPageFixture()
    {
        // The widgets go before the container, since the page was opened with a reference to it.
        root.reset();
        container.reset();
    }
    // Kept apart from the constructor so that a test can still change the backend before the first
    // status request.
    CloudBackupPage *open()
    {
        page = CloudBackupPage::open(root.get(), *container);
        return page;
    }
    CloudProviderTile *tile(CloudProviderType type) const { return page->tile(type); }
    // Searches the whole tile by object name and gives null if there is no such button. A hidden
    // button is still found, so tests ask isVisible() as well.
    QPushButton *button(CloudProviderType type, const char *name) const
    {
        return tile(type)->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Text of the bar found last, or an empty string if none was shown. Comparing with QString()
    // therefore means that the action ended without a message.
    QString snack() const
    {
        const QList<SnackBar *> bars = root->findChildren<SnackBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    // Skips hidden dialogs, because a closed one can still exist as an object for a while. The
    // null result lets the call serve directly as the condition of qWaitFor, both for a dialog
    // that opens and for one that goes away.
    template<typename T = QDialog>
    T *dialog(const QString &name) const
    {
        for (T *d : root->findChildren<T *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Answers the open confirmation.
    void confirm(bool yes) const
    {
        // The dialog must already be open, so callers wait for it first. A failing QVERIFY leaves
        // this helper alone and the test goes on.
        QDialog *d = dialog(QStringLiteral("cloudConfirm"));
        QVERIFY(d);
        d->findChild<QPushButton *>(yes ? QStringLiteral("confirm") : QStringLiteral("cancel"))->click();
    }
};

// Meant to run before open(), so that the first status the page receives has all the providers
// connected.
void connectAll(FakeCloudBackupPageBackend &backend)
{
    for (CloudProviderType type : kCloudProviderTypes)
        backend.view.connected[type] = true;
}

} // namespace

class TestCloudBackupPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tilesFollowTheStatus()
    {
        CloudPageFixture f;
        // One provider is connected and the rest are not, so both kinds of tile can be checked on
        // one page.
        f.backend->view.connected[CloudProviderType::Mega] = true;
        f.open();
        QCOMPARE(f.backend->refreshes, 1);
        QStringList names;
        for (CloudProviderTile *tile : f.page->findChildren<CloudProviderTile *>())
            names << tile->findChild<QLabel *>(QStringLiteral("name"))->text();
        // The names are collected in the order of the tiles, so this fixes the order as well as
        // the wording.
        QCOMPARE(names, (QStringList{"Google Drive", "OneDrive", "Dropbox", "MEGA", "iCloud Drive"}));
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
                 QStringLiteral("Save your vault to cloud storage"));
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::Mega)->isVisible(); }));
        QVERIFY(f.button(CloudProviderType::Mega, "disconnect")->isVisible());
        QVERIFY(f.button(CloudProviderType::Mega, "backup")->isVisible());
        QCOMPARE(f.tile(CloudProviderType::Mega)->findChild<QLabel *>(QStringLiteral("state"))->text(),
                 QStringLiteral("Connected"));
        QVERIFY(f.button(CloudProviderType::Dropbox, "connect")->isVisible());
        QVERIFY(!f.button(CloudProviderType::Dropbox, "backup")->isVisible());
        QCOMPARE(f.button(CloudProviderType::Dropbox, "connect")->accessibleName(),
                 QStringLiteral("Connect – Dropbox"));

        auto *status = f.page->findChild<QStackedWidget *>(QStringLiteral("status"));
        // Replaces the whole view, including the connections set above. The error is a platform
        // error with a code, and the label must show the sentence for that code and not the raw
        // text "locked".
        f.backend->view = {
            CloudBackupStatusView::Status::Error,
            std::make_exception_ptr(PlatformError(QStringLiteral("keychain_error"), QStringLiteral("locked"))),
            {}};
        f.backend->refreshStatus();
        QCOMPARE(status->currentWidget()->objectName(), QStringLiteral("statusError"));
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("statusError"))->text(),
                 QStringLiteral("The system keyring did not answer."));
        // A default view has no error, so the stack must go back from the error label to its first
        // page, which holds the tiles.
        f.backend->view = {};
        f.backend->refreshStatus();
        QVERIFY(status->currentWidget()->findChild<QWidget *>() != nullptr);
        QCOMPARE(status->currentIndex(), 0);
    }

    void emptyFolderSaysSoWithoutThePicker()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.open();
        // Can be awaited directly because no dialog is expected. If the picker did open, nobody
        // would answer it here and the task could not finish.
        awaitTask(f.page->restoreBackup(CloudProviderType::Dropbox));
        QCOMPARE(f.snack(), QStringLiteral("No backups found"));
        QVERIFY(!f.dialog(QStringLiteral("backupPicker")));
        QVERIFY(f.page->state().busy.isEmpty());
    }

    void restoreReplacesTheVaultAndLocksIt()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        const QDateTime written(QDate(2025, 3, 1), QTime(9, 5));
        // Listed newest first, so the second row stands for H1. Choosing that row proves that the
        // picked backup is restored, not simply the latest.
        f.backend->backups[CloudProviderType::Mega] = {
            {"H2", "olvarin_backup_2025-03-01_09-05.db", written},
            {"H1", "olvarin_backup_2025-02-01_10-00.db", written.addMonths(-1)}};
        f.open();
        // Starts the task and keeps it: it is suspended while the picker and the confirmation are
        // open, and is awaited once both have been answered.
        QCoro::Task<> restoring = f.page->restoreBackup(CloudProviderType::Mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker")); }));
        auto *picker = f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker"));
        const QList<QWidget *> rows = picker->findChildren<QWidget *>(QStringLiteral("backupRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("backupTime"))->text(),
                 QStringLiteral("Last backup: ")
                     + LocaleFormat::dateTime(*lookupAppLocalizations(QStringLiteral("en")), written));
        QVERIFY(!rows[1]->accessibleName().isEmpty());
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        QCOMPARE(f.dialog(QStringLiteral("cloudConfirm"))->findChild<QPushButton *>(QStringLiteral("confirm"))->text(),
                 QStringLiteral("Restore from cloud"));
        f.confirm(true);
        awaitTask(std::move(restoring));
        // Order matters here: the lock comes after the restore, so the vault is locked once its
        // file has been replaced.
        QCOMPARE(f.backend->calls, (QStringList{"list MEGA", "restore MEGA H1", "lock"}));
        QCOMPARE(f.snack(), QStringLiteral("Vault restored successfully"));
    }

    // A restore that breaks off must not lock the vault, as nothing was replaced. The failure code
    // from the backend becomes a readable sentence, and the provider stops being busy so that the
    // user can try again.
    void failedRestoreKeepsTheVaultUnlocked()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.backend->backups[CloudProviderType::GoogleDrive] = {{"F1", "olvarin_backup_2025-03-01_09-05.db", {}}};
        f.backend->restoreFailure = QStringLiteral("download_incomplete");
        f.open();
        QCoro::Task<> restoring = f.page->restoreBackup(CloudProviderType::GoogleDrive);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker")); }));
        // Picks the first row through the dialog's own method; the click on a row is covered by
        // the test above.
        f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker"))->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        f.confirm(true);
        awaitTask(std::move(restoring));
        QVERIFY(!f.backend->calls.contains("lock"));
        QCOMPARE(f.snack(), QStringLiteral("Restore failed: The download broke off before the end. Please try again."));
        QVERIFY(f.page->state().busy.isEmpty());
    }

    // Each row ends the flow one step later: before a dialog opens, in the picker, and in the
    // confirmation.
    void restoreStopsOnCancelOrListingFailure_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("listing fails") << "list";
        QTest::newRow("picker cancelled") << "picker";
        QTest::newRow("confirmation refused") << "confirm";
    }

    void restoreStopsOnCancelOrListingFailure()
    {
        QFETCH(QString, step);
        CloudPageFixture f;
        connectAll(*f.backend);
        f.backend->backups[CloudProviderType::OneDrive] = {{"I1", "olvarin_backup_2025-03-01_09-05.db", {}}};
        if (step == "list")
            f.backend->listFailure = QStringLiteral("HTTP 500: busy");
        f.open();
        QCoro::Task<> restoring = f.page->restoreBackup(CloudProviderType::OneDrive);
        // When the listing fails no picker appears, so waiting for one would just time out.
        if (step != "list") {
            QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("backupPicker")); }));
            if (step == "picker") {
                f.dialog(QStringLiteral("backupPicker"))->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
            } else {
                f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker"))->choose(0);
                QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
                f.confirm(false);
            }
        }
        awaitTask(std::move(restoring));
        // The same in the three rows: the listing was asked for, and neither a restore nor a lock
        // followed.
        QCOMPARE(f.backend->calls, QStringList{"list OneDrive"});
        // An unknown code reads as the generic sentence.
        QCOMPARE(f.snack(), step == "list" ? QStringLiteral("Something went wrong. Please try again.") : QString());
    }

    // An empty failure lets the upload succeed. The last row has no vault file, so its message
    // must come without the upload being tried.
    void backupOutcomes_data()
    {
        QTest::addColumn<bool>("vaultExists");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << true << ""
                               << "Backup saved to MEGA";
        QTest::newRow("upload fails") << true << "mega_sign_in_refused"
                                      << "Backup failed: MEGA refused the sign-in. Check the e-mail and password.";
        QTest::newRow("no database") << false << ""
                                     << "Backup failed: Vault database not found";
    }

    void backupOutcomes()
    {
        QFETCH(bool, vaultExists);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        CloudPageFixture f;
        connectAll(*f.backend);
        f.backend->vaultExists = vaultExists;
        f.backend->uploadFailure = failure;
        f.open();
        awaitTask(f.page->backUp(CloudProviderType::Mega));
        QCOMPARE(f.snack(), message);
        // The upload is called when the database exists, even if it then fails, and is not called
        // at all without one.
        QCOMPARE(f.backend->calls.contains("upload MEGA"), vaultExists);
        QVERIFY(f.page->state().busy.isEmpty());
    }

    // One provider busy: its buttons give way to a spinner or are unavailable, the others stay usable.
    void busyProviderOnly()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        // The fake stops in the listing until release(), which keeps Dropbox busy for as long as
        // the checks need.
        f.backend->held = {"list"};
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::Dropbox)->isVisible(); }));
        QCoro::Task<> restoring = f.page->restoreBackup(CloudProviderType::Dropbox);
        // Checked without waiting: the task runs up to the held call before restoreBackup()
        // returns, so the busy mark must be set by then.
        QVERIFY(f.page->state().busy.contains(CloudProviderType::Dropbox));
        QVERIFY(!f.button(CloudProviderType::Dropbox, "restore")->isEnabled());
        QVERIFY(!f.button(CloudProviderType::Dropbox, "disconnect")->isVisible());
        QVERIFY(f.tile(CloudProviderType::Dropbox)->findChild<QWidget *>(QStringLiteral("busy"))->isVisible());
        QVERIFY(!f.button(CloudProviderType::Dropbox, "cancelSignIn")->isVisible()); // only a sign-in can be cancelled
        // A whole backup to MEGA runs to its end while Dropbox is still held, which shows that the
        // busy state belongs to one provider and does not block the page.
        awaitTask(f.page->backUp(CloudProviderType::Mega));
        QCOMPARE(f.snack(), QStringLiteral("Backup saved to MEGA"));
        QVERIFY(f.button(CloudProviderType::Mega, "restore")->isEnabled());
        // Must come before the await, since the held listing would otherwise keep the task from
        // ending.
        f.backend->release();
        awaitTask(std::move(restoring));
        QVERIFY(f.button(CloudProviderType::Dropbox, "restore")->isEnabled());
    }

    void oauthConnectRefreshesAlsoAfterAFailure()
    {
        CloudPageFixture f;
        f.backend->authFailure = QStringLiteral("oauth_sign_in_failed");
        f.open();
        awaitTask(f.page->connectProvider(CloudProviderType::GoogleDrive));
        QCOMPARE(f.backend->calls, QStringList{"authenticate Google Drive"});
        QCOMPARE(f.snack(), QStringLiteral("The sign-in in the browser did not complete. Please try again."));
        // One refresh came from opening the page and one from the failed sign-in; the failure does
        // not skip the second.
        QCOMPARE(f.backend->refreshes, 2);
        // iCloud Drive has nothing to sign in and is not on this platform: the page says so in
        // the catalogue's words, and asks for the status again.
        awaitTask(f.page->connectProvider(CloudProviderType::ICloud));
        // Still the one call made for Google Drive: the iCloud attempt does not reach the
        // backend's sign-in.
        QCOMPARE(f.backend->calls.size(), 1);
        QCOMPARE(f.snack(), QStringLiteral("iCloud is not available. Check that iCloud Drive is turned on in the "
                                           "system preferences."));
        QCOMPARE(f.backend->refreshes, 3);
    }

    // The typed text is trimmed before it is saved, so "  my-app-key " is recorded as
    // "my-app-key". Saving an empty text is recorded too, but no sign-in follows it; cancelling
    // records nothing.
    void connectWithoutClientIdAsksForOne_data()
    {
        QTest::addColumn<QString>("answer"); // "cancel", or the text saved
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("entered") << "  my-app-key "
                                 << QStringList{"clientId Dropbox = my-app-key", "authenticate Dropbox"};
        QTest::newRow("cancelled") << "cancel" << QStringList{};
        QTest::newRow("saved empty") << "" << QStringList{"clientId Dropbox = "};
    }

    // No client id is built in: "Connect" explains the app registration, names the redirect
    // address to register, and signs in only once a client id was saved.
    void connectWithoutClientIdAsksForOne()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);
        CloudPageFixture f;
        // Takes the id away before opening, so that Connect has to ask for one.
        f.backend->clientIds.remove(CloudProviderType::Dropbox);
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.button(CloudProviderType::Dropbox, "connect")->isVisible(); }));
        // Uses the real button, so there is no task to await; the end is recognised further down
        // from the page's state.
        f.button(CloudProviderType::Dropbox, "connect")->click();
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<CloudClientIdDialog>(QStringLiteral("cloudClientIdDialog")); }));
        auto *dialog = f.dialog<CloudClientIdDialog>(QStringLiteral("cloudClientIdDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("App registration for Dropbox"));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("clientIdBody"))->text().contains("Dropbox"));
        auto *redirect = dialog->findChild<QLineEdit *>(QStringLiteral("redirectAddress"));
        QCOMPARE(redirect->text(), QStringLiteral("http://127.0.0.1"));
        // The address is there to be copied into the registration, so it can be selected but not
        // edited.
        QVERIFY(redirect->isReadOnly());
        QCOMPARE(redirect->accessibleName(), QStringLiteral("Redirect address to register"));
        QCOMPARE(dialog->clientIdField()->accessibleName(), QStringLiteral("Client id"));
        QVERIFY(dialog->clientIdField()->text().isEmpty());
        if (answer == "cancel") {
            pressEscape(dialog);
        } else {
            QTest::keyClicks(dialog->clientIdField(), answer);
            // Return in the field must save just as the button does.
            QTest::keyClick(dialog->clientIdField(), Qt::Key_Return);
        }
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(QStringLiteral("cloudClientIdDialog")); }));
        // An idle page alone does not prove that the sign-in ran, so the number of recorded calls
        // is waited for as well. For the cancelled row that number is 0.
        QVERIFY(
            QTest::qWaitFor([&] { return f.page->state().busy.isEmpty() && f.backend->calls.size() == calls.size(); }));
        QCOMPARE(f.backend->calls, calls);
        QCOMPARE(f.snack(), QString());
    }

    // The registration stays reachable from the tile of each OAuth service, to change or clear.
    void clientIdIsChangedOrClearedFromTheTile()
    {
        CloudPageFixture f;
        f.backend->view.connected[CloudProviderType::GoogleDrive] = true;
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::GoogleDrive)->isVisible(); }));
        // Walks through every provider: the button must exist exactly where the provider signs in
        // through OAuth. The null check keeps the visibility test away from tiles without it.
        for (CloudProviderType type : kCloudProviderTypes) {
            auto *button = f.tile(type)->findChild<QToolButton *>(QStringLiteral("clientIdButton"));
            QCOMPARE(button != nullptr, isOAuthCloudProvider(type));
            if (button)
                QVERIFY(button->isVisible());
        }
        auto *button =
            f.tile(CloudProviderType::GoogleDrive)->findChild<QToolButton *>(QStringLiteral("clientIdButton"));
        QCOMPARE(button->accessibleName(), QStringLiteral("App registration – Google Drive"));

        button->click();
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<CloudClientIdDialog>(QStringLiteral("cloudClientIdDialog")); }));
        auto *dialog = f.dialog<CloudClientIdDialog>(QStringLiteral("cloudClientIdDialog"));
        // The field starts with the saved id, so the user changes it without typing it all again.
        QCOMPARE(dialog->clientIdField()->text(), QStringLiteral("google-client"));
        dialog->clientIdField()->clear();
        dialog->findChild<QPushButton *>(QStringLiteral("save"))->click();
        // Saving an empty field removes the id from the backend; it is not kept as an empty entry.
        QVERIFY(QTest::qWaitFor([&] { return !f.backend->clientIds.contains(CloudProviderType::GoogleDrive); }));
        QCOMPARE(f.backend->calls, QStringList{"clientId Google Drive = "});
        // The sign-in is not touched: connected stays connected.
        QVERIFY(f.button(CloudProviderType::GoogleDrive, "disconnect")->isVisible());
    }

    // An abandoned browser sign-in: the busy tile offers Cancel, which ends it at once and
    // quietly (the user knows why it ended).
    void browserSignInIsCancelledFromTheBusyTile()
    {
        CloudPageFixture f;
        // Leaves the sign-in pending, like a browser page the user has walked away from.
        f.backend->held = {"authenticate"};
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::OneDrive)->isVisible(); }));
        QVERIFY(!f.button(CloudProviderType::OneDrive, "cancelSignIn")->isVisible());
        QCoro::Task<> connecting = f.page->connectProvider(CloudProviderType::OneDrive);
        // Kept apart from the busy set: a listing or restore makes a tile busy as well, but Cancel
        // is offered for a sign-in alone.
        QVERIFY(f.page->state().signingIn.contains(CloudProviderType::OneDrive));
        auto *cancel = f.button(CloudProviderType::OneDrive, "cancelSignIn");
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel – OneDrive"));
        // The registration cannot be changed while a sign-in that uses it is under way.
        QVERIFY(!f.tile(CloudProviderType::OneDrive)
                     ->findChild<QToolButton *>(QStringLiteral("clientIdButton"))
                     ->isVisible());

        // The held call is not released here. The cancel itself has to end the task, or the await
        // below would not return.
        cancel->click();
        awaitTask(std::move(connecting));
        QCOMPARE(f.backend->calls, (QStringList{"authenticate OneDrive", "cancel OneDrive"}));
        QVERIFY(f.page->state().busy.isEmpty());
        QVERIFY(f.page->state().signingIn.isEmpty());
        QVERIFY(!cancel->isVisible());
        QVERIFY(f.button(CloudProviderType::OneDrive, "connect")->isVisible());
        QCOMPARE(f.snack(), QString());
        // One refresh from opening and one after the cancelled sign-in, so the tile shows the true
        // state again.
        QCOMPARE(f.backend->refreshes, 2);
    }

    // Runs the same action twice on one page, first refused and then accepted. Only the accepted
    // one signs out.
    void disconnectAsksFirst()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.open();
        QCoro::Task<> refused = f.page->disconnectProvider(CloudProviderType::Dropbox);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        // The question may stand in the window title or in the first label, depending on how the
        // dialog presents it; either place is accepted.
        QCOMPARE(f.dialog(QStringLiteral("cloudConfirm"))->windowTitle().isEmpty()
                     ? f.dialog(QStringLiteral("cloudConfirm"))->findChild<QLabel *>()->text()
                     : f.dialog(QStringLiteral("cloudConfirm"))->windowTitle(),
                 QStringLiteral("Disconnect Dropbox?"));
        f.confirm(false);
        awaitTask(std::move(refused));
        QVERIFY(f.backend->calls.isEmpty());

        QCoro::Task<> accepted = f.page->disconnectProvider(CloudProviderType::Dropbox);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        f.confirm(true);
        awaitTask(std::move(accepted));
        QCOMPARE(f.backend->calls, QStringList{"signOut Dropbox"});
        // Opening the page gave the first refresh and the accepted disconnect the second; the
        // refused one asked for none.
        QCOMPARE(f.backend->refreshes, 2);
        QVERIFY(f.button(CloudProviderType::Dropbox, "connect")->isVisible());
    }

    void megaSignIn()
    {
        CloudPageFixture f;
        // The first attempt is set up to fail, so that one dialog can be followed through refusal
        // and retry.
        f.backend->megaFailure = QStringLiteral("mega_sign_in_refused");
        f.open();
        QCoro::Task<> connecting = f.page->connectProvider(CloudProviderType::Mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<MegaAuthDialog>(QStringLiteral("megaAuthDialog")); }));
        auto *dialog = f.dialog<MegaAuthDialog>(QStringLiteral("megaAuthDialog"));
        QVERIFY(dialog->passwordField()->isObscured());
        auto *connect = dialog->findChild<QPushButton *>(QStringLiteral("connect"));

        // Both fields required, checked on Connect only.
        dialog->emailField()->setText(QStringLiteral("   "));
        connect->click();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("emailError"))->text(), QStringLiteral("Required field"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("passwordError"))->text(),
                 QStringLiteral("Required field"));
        QVERIFY(f.backend->calls.isEmpty());

        dialog->emailField()->setText(QStringLiteral("  User@Example.com "));
        dialog->passwordField()->setText(QStringLiteral("secret"));
        // Holds the login so that the busy dialog can be looked at: Connect and Cancel are
        // disabled until the answer comes.
        f.backend->held = {"megaLogin"};
        connect->click();
        QVERIFY(dialog->isBusy());
        QVERIFY(!connect->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->isEnabled());
        f.backend->release();
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isBusy(); }));
        // The address is trimmed but keeps its capitals, and the password is passed on as typed.
        QCOMPARE(f.backend->calls, QStringList{"megaLogin User@Example.com secret"});
        // A refused sign-in leaves the dialog open with the reason in it, so the user can correct
        // the entry. The page is not refreshed, because nothing has changed yet.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorText()->text(),
                 QStringLiteral("MEGA refused the sign-in. Check the e-mail and password."));
        QCOMPARE(f.backend->refreshes, 1);

        // Failure and hold are both lifted before the second click. The fields are not filled in
        // again, so the dialog must have kept them, and the task started at the top ends now that
        // the login succeeds.
        f.backend->megaFailure.clear();
        f.backend->held.clear();
        connect->click();
        awaitTask(std::move(connecting));
        QVERIFY(!f.dialog(QStringLiteral("megaAuthDialog")));
        QCOMPARE(f.backend->refreshes, 2);
        QVERIFY(f.button(CloudProviderType::Mega, "disconnect")->isVisible());
    }

    // Closing the dialog with Escape ends the task quietly: the refresh count stays at the one
    // from opening, and Connect is still offered.
    void megaDialogDismissedChangesNothing()
    {
        CloudPageFixture f;
        f.open();
        QCoro::Task<> connecting = f.page->connectProvider(CloudProviderType::Mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("megaAuthDialog")); }));
        pressEscape(f.dialog(QStringLiteral("megaAuthDialog")));
        awaitTask(std::move(connecting));
        QCOMPARE(f.backend->refreshes, 1);
        QVERIFY(f.button(CloudProviderType::Mega, "connect")->isVisible());
    }
};

// These tests create widgets, which need a QApplication. The .moc include has to follow the class,
// as that is declared in a .cpp file.
OLVARIN_TEST(TestCloudBackupPage)
#include "tst_cloud_backup_page.moc"
