#include "core/l10n/localization_scope.h"
#include "core/l10n/locale_format.h"
#include "core/widgets/password_field.h"
#include "core/widgets/snack_bar.h"
#include "features/cloud_backup/presentation/backup_picker_dialog.h"
#include "features/cloud_backup/presentation/cloud_backup_page.h"
#include "features/cloud_backup/presentation/cloud_provider_tile.h"
#include "features/cloud_backup/presentation/mega_auth_dialog.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_cloud_backup_page_backend.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

struct CloudPageFixture
{
    std::shared_ptr<FakeCloudBackupPageBackend> backend = std::make_shared<FakeCloudBackupPageBackend>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    CloudBackupPage *page = nullptr;

    CloudPageFixture()
    {
        std::shared_ptr<CloudBackupPageBackend> base = backend;
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{cloudBackupPageBackendProvider.overrideWithValue(base)});
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 800);
        root->show();
    }
    ~CloudPageFixture()
    {
        root.reset();
        container.reset();
    }
    CloudBackupPage *open()
    {
        page = CloudBackupPage::open(root.get(), *container);
        return page;
    }
    CloudProviderTile *tile(CloudProviderType type) const { return page->tile(type); }
    QPushButton *button(CloudProviderType type, const char *name) const
    {
        return tile(type)->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QString snack() const
    {
        const QList<SnackBar *> bars = root->findChildren<SnackBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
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
        QDialog *d = dialog(QStringLiteral("cloudConfirm"));
        QVERIFY(d);
        d->findChild<QPushButton *>(yes ? QStringLiteral("confirm") : QStringLiteral("cancel"))->click();
    }
};

void connectAll(FakeCloudBackupPageBackend &backend)
{
    for (CloudProviderType type : kCloudProviderTypes)
        backend.view.connected[type] = true;
}

} // namespace

class TestCloudBackupPage : public QObject
{
    Q_OBJECT
private slots:
    void tilesFollowTheStatus()
    {
        CloudPageFixture f;
        f.backend->view.connected[CloudProviderType::mega] = true;
        f.open();
        QCOMPARE(f.backend->refreshes, 1);
        QStringList names;
        for (CloudProviderTile *tile : f.page->findChildren<CloudProviderTile *>())
            names << tile->findChild<QLabel *>(QStringLiteral("name"))->text();
        QCOMPARE(names, (QStringList{"Google Drive", "OneDrive", "Dropbox", "MEGA", "iCloud Drive"}));
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
                 QStringLiteral("Save your vault to cloud storage"));
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::mega)->isVisible(); }));
        QVERIFY(f.button(CloudProviderType::mega, "disconnect")->isVisible());
        QVERIFY(f.button(CloudProviderType::mega, "backup")->isVisible());
        QCOMPARE(f.tile(CloudProviderType::mega)->findChild<QLabel *>(QStringLiteral("state"))->text(),
                 QStringLiteral("Connected"));
        QVERIFY(f.button(CloudProviderType::dropbox, "connect")->isVisible());
        QVERIFY(!f.button(CloudProviderType::dropbox, "backup")->isVisible());
        QCOMPARE(f.button(CloudProviderType::dropbox, "connect")->accessibleName(), QStringLiteral("Connect – Dropbox"));

        auto *status = f.page->findChild<QStackedWidget *>(QStringLiteral("status"));
        f.backend->view = {CloudBackupStatusView::Status::Error, QStringLiteral("Exception: keychain locked"), {}};
        f.backend->refreshStatus();
        QCOMPARE(status->currentWidget()->objectName(), QStringLiteral("statusError"));
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("statusError"))->text(),
                 QStringLiteral("Exception: keychain locked"));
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
        awaitTask(f.page->_restore(CloudProviderType::dropbox));
        QCOMPARE(f.snack(), QStringLiteral("No backups found"));
        QVERIFY(!f.dialog(QStringLiteral("backupPicker")));
        QVERIFY(f.page->state().busy.isEmpty());
    }

    void restoreReplacesTheVaultAndLocksIt()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        const QDateTime written(QDate(2025, 3, 1), QTime(9, 5));
        f.backend->backups[CloudProviderType::mega] = {
            {"H2", "olvarin_backup_2025-03-01_09-05.db", written},
            {"H1", "olvarin_backup_2025-02-01_10-00.db", written.addMonths(-1)}};
        f.open();
        QCoro::Task<> restoring = f.page->_restore(CloudProviderType::mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker")); }));
        auto *picker = f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker"));
        const QList<QWidget *> rows = picker->findChildren<QWidget *>(QStringLiteral("backupRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("backupTime"))->text(),
                 QStringLiteral("Last backup: ") + LocaleFormat::dateTime(*lookupAppLocalizations(QStringLiteral("en")), written));
        QVERIFY(!rows[1]->accessibleName().isEmpty());
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        QCOMPARE(f.dialog(QStringLiteral("cloudConfirm"))->findChild<QPushButton *>(QStringLiteral("confirm"))->text(),
                 QStringLiteral("Restore from cloud"));
        f.confirm(true);
        awaitTask(std::move(restoring));
        QCOMPARE(f.backend->calls, (QStringList{"list MEGA", "restore MEGA H1", "lock"}));
        QCOMPARE(f.snack(), QStringLiteral("Vault restored successfully"));
    }

    void failedRestoreKeepsTheVaultUnlocked()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.backend->backups[CloudProviderType::googleDrive] = {{"F1", "olvarin_backup_2025-03-01_09-05.db", {}}};
        f.backend->restoreFailure = QStringLiteral("MEGA download incomplete: 100 of 1000 bytes");
        f.open();
        QCoro::Task<> restoring = f.page->_restore(CloudProviderType::googleDrive);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker")); }));
        f.dialog<BackupPickerDialog>(QStringLiteral("backupPicker"))->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        f.confirm(true);
        awaitTask(std::move(restoring));
        QVERIFY(!f.backend->calls.contains("lock"));
        QCOMPARE(f.snack(), QStringLiteral("Restore failed: Exception: MEGA download incomplete: 100 of 1000 bytes"));
        QVERIFY(f.page->state().busy.isEmpty());
    }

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
        f.backend->backups[CloudProviderType::oneDrive] = {{"I1", "olvarin_backup_2025-03-01_09-05.db", {}}};
        if (step == "list")
            f.backend->listFailure = QStringLiteral("HTTP 500: busy");
        f.open();
        QCoro::Task<> restoring = f.page->_restore(CloudProviderType::oneDrive);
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
        QCOMPARE(f.backend->calls, QStringList{"list OneDrive"});
        QCOMPARE(f.snack(), step == "list" ? QStringLiteral("Exception: HTTP 500: busy") : QString());
    }

    void backupOutcomes_data()
    {
        QTest::addColumn<bool>("vaultExists");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << true << "" << "Backup saved to MEGA";
        QTest::newRow("upload fails") << true << "Not authenticated with MEGA"
                                      << "Backup failed: Exception: Not authenticated with MEGA";
        QTest::newRow("no database") << false << "" << "Backup failed: Vault database not found";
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
        awaitTask(f.page->_backup(CloudProviderType::mega));
        QCOMPARE(f.snack(), message);
        QCOMPARE(f.backend->calls.contains("upload MEGA"), vaultExists);
        QVERIFY(f.page->state().busy.isEmpty());
    }

    // One provider busy: its buttons give way to a spinner or are unavailable, the others stay usable.
    void busyProviderOnly()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.backend->held = {"list"};
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tile(CloudProviderType::dropbox)->isVisible(); }));
        QCoro::Task<> restoring = f.page->_restore(CloudProviderType::dropbox);
        QVERIFY(f.page->state().busy.contains(CloudProviderType::dropbox));
        QVERIFY(!f.button(CloudProviderType::dropbox, "restore")->isEnabled());
        QVERIFY(!f.button(CloudProviderType::dropbox, "disconnect")->isVisible());
        QVERIFY(f.tile(CloudProviderType::dropbox)->findChild<QWidget *>(QStringLiteral("busy"))->isVisible());
        awaitTask(f.page->_backup(CloudProviderType::mega));
        QCOMPARE(f.snack(), QStringLiteral("Backup saved to MEGA"));
        QVERIFY(f.button(CloudProviderType::mega, "restore")->isEnabled());
        f.backend->release();
        awaitTask(std::move(restoring));
        QVERIFY(f.button(CloudProviderType::dropbox, "restore")->isEnabled());
    }

    void oauthConnectRefreshesAlsoAfterAFailure()
    {
        CloudPageFixture f;
        f.backend->authFailure = QStringLiteral("Sign-in cancelled");
        f.open();
        awaitTask(f.page->_connect(CloudProviderType::googleDrive));
        QCOMPARE(f.backend->calls, QStringList{"authenticate Google Drive"});
        QCOMPARE(f.snack(), QStringLiteral("Exception: Sign-in cancelled"));
        QCOMPARE(f.backend->refreshes, 2);
        // iCloud Drive has nothing to sign in: only the status is asked again.
        awaitTask(f.page->_connect(CloudProviderType::iCloud));
        QCOMPARE(f.backend->calls.size(), 1);
        QCOMPARE(f.backend->refreshes, 3);
    }

    void disconnectAsksFirst()
    {
        CloudPageFixture f;
        connectAll(*f.backend);
        f.open();
        QCoro::Task<> refused = f.page->_disconnect(CloudProviderType::dropbox);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        QCOMPARE(f.dialog(QStringLiteral("cloudConfirm"))->windowTitle().isEmpty()
                     ? f.dialog(QStringLiteral("cloudConfirm"))->findChild<QLabel *>()->text()
                     : f.dialog(QStringLiteral("cloudConfirm"))->windowTitle(),
                 QStringLiteral("Disconnect Dropbox?"));
        f.confirm(false);
        awaitTask(std::move(refused));
        QVERIFY(f.backend->calls.isEmpty());

        QCoro::Task<> accepted = f.page->_disconnect(CloudProviderType::dropbox);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("cloudConfirm")); }));
        f.confirm(true);
        awaitTask(std::move(accepted));
        QCOMPARE(f.backend->calls, QStringList{"signOut Dropbox"});
        QCOMPARE(f.backend->refreshes, 2);
        QVERIFY(f.button(CloudProviderType::dropbox, "connect")->isVisible());
    }

    void megaSignIn()
    {
        CloudPageFixture f;
        f.backend->megaFailure = QStringLiteral("MEGA login error: -9");
        f.open();
        QCoro::Task<> connecting = f.page->_connect(CloudProviderType::mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog<MegaAuthDialog>(QStringLiteral("megaAuthDialog")); }));
        auto *dialog = f.dialog<MegaAuthDialog>(QStringLiteral("megaAuthDialog"));
        QVERIFY(dialog->passwordField()->isObscured());
        auto *connect = dialog->findChild<QPushButton *>(QStringLiteral("connect"));

        // Both fields required, checked on Connect only.
        dialog->emailField()->setText(QStringLiteral("   "));
        connect->click();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("emailError"))->text(), QStringLiteral("Required field"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("passwordError"))->text(), QStringLiteral("Required field"));
        QVERIFY(f.backend->calls.isEmpty());

        dialog->emailField()->setText(QStringLiteral("  User@Example.com "));
        dialog->passwordField()->setText(QStringLiteral("secret"));
        f.backend->held = {"megaLogin"};
        connect->click();
        QVERIFY(dialog->isBusy());
        QVERIFY(!connect->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->isEnabled());
        f.backend->release();
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isBusy(); }));
        QCOMPARE(f.backend->calls, QStringList{"megaLogin User@Example.com secret"});
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->errorText()->text(), QStringLiteral("Exception: MEGA login error: -9"));
        QCOMPARE(f.backend->refreshes, 1);

        f.backend->megaFailure.clear();
        f.backend->held.clear();
        connect->click();
        awaitTask(std::move(connecting));
        QVERIFY(!f.dialog(QStringLiteral("megaAuthDialog")));
        QCOMPARE(f.backend->refreshes, 2);
        QVERIFY(f.button(CloudProviderType::mega, "disconnect")->isVisible());
    }

    void megaDialogDismissedChangesNothing()
    {
        CloudPageFixture f;
        f.open();
        QCoro::Task<> connecting = f.page->_connect(CloudProviderType::mega);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog(QStringLiteral("megaAuthDialog")); }));
        QTest::keyClick(f.dialog(QStringLiteral("megaAuthDialog")), Qt::Key_Escape);
        awaitTask(std::move(connecting));
        QCOMPARE(f.backend->refreshes, 1);
        QVERIFY(f.button(CloudProviderType::mega, "connect")->isVisible());
    }
};

QTEST_MAIN(TestCloudBackupPage)
#include "tst_cloud_backup_page.moc"
