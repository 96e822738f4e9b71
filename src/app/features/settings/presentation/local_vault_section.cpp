/*
 * Runs the actions of a local vault from a card of link rows. Backup, restore, migration and the
 * switch of mode are coroutines, and the section may be destroyed while one of them is suspended.
 * What is needed after an await is therefore held in locals or checked through a QPointer first. A
 * row's busy flag keeps its action from being started twice, and backup and restore report their
 * own outcome while the other two run under launchReported.
 */
#include "features/settings/presentation/local_vault_section.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "features/local_vault/data/local_backup_service.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/presentation/local_migration_dialog.h"

#include <QDialog>
#include <QPointer>

LocalVaultSection::LocalVaultSection(ProviderContainer &container, SettingsPageLinks::Opener cloudBackup, QWidget *host,
                                     std::function<void()> closePage, QWidget *parent)
    : SettingsSection(QStringLiteral("lock"), QStringLiteral("localVaultSection"),
                      &AppLocalizations::standaloneSectionTitle, parent),
      m_container(container), m_host(host), m_closePage(std::move(closePage))
{
    m_backup = addLinkRow(QStringLiteral("download"), QStringLiteral("backupRow"),
                          &AppLocalizations::standaloneBackupLabel);
    m_restore = addLinkRow(QStringLiteral("restore"), QStringLiteral("restoreRow"),
                           &AppLocalizations::standaloneRestoreLabel);
    m_cloudBackup = addLinkRow(QStringLiteral("cloud"), QStringLiteral("cloudBackupRow"),
                               &AppLocalizations::cloudBackupTitle);
    m_migrate = addLinkRow(QStringLiteral("upload"), QStringLiteral("migrateRow"),
                           &AppLocalizations::standaloneMigrateLabel);
    m_switch = addLinkRow(QStringLiteral("server"), QStringLiteral("switchToServerRow"),
                          &AppLocalizations::standaloneSwitchToServer);

    // Without an opener the row stays visible but cannot be activated; the handler below tests the
    // opener and the host again.
    m_cloudBackup->setEnabled(bool(cloudBackup));
    QPointer<QWidget> guardedHost(host);
    connect(m_cloudBackup, &SettingsLinkRow::activated, this, [cloudBackup, guardedHost, &container] {
        if (cloudBackup && guardedHost)
            cloudBackup(guardedHost, container);
    });
    connect(m_backup, &SettingsLinkRow::activated, this, [this] { backup(); });
    connect(m_restore, &SettingsLinkRow::activated, this, &LocalVaultSection::confirmRestore);
    connect(m_migrate, &SettingsLinkRow::activated, this,
            [this] { launchReported(migrate(), QStringLiteral("local vault migration")); });
    connect(m_switch, &SettingsLinkRow::activated, this,
            [this] { launchReported(switchToServer(), QStringLiteral("switch to server mode")); });
}

// Copies the vault through the backup service and reports the path it returns. An exception is
// kept in `failure`, so that success, failure and cancellation share the clean-up after the await.
QCoro::Task<> LocalVaultSection::backup()
{
    const auto l = AppLocalizations::of(this);
    if (!l || m_backup->isBusy())
        co_return;
    QPointer<LocalVaultSection> self(this);
    m_backup->setBusy(true);
    std::exception_ptr failure;
    QString path;
    try {
        QCoro::Task<QString> copying = m_container.read(localBackupServiceProvider).backup();
        path = co_await copying;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing of the section may be touched before this test, as it can have been destroyed during
    // the copying.
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so that a cancelled backup frees the row as well.
    self->m_backup->setBusy(false);
    // Cancelling arrives as a failure with its own code and ends without a message.
    if (hasFailureCode(failure, u"backup_cancelled"))
        co_return;
    if (failure)
        SnackBar::show(self, l->standaloneBackupError(failureText(*l, failure)), true);
    else
        SnackBar::show(self, l->standaloneBackupSuccess(path));
}

// Asks before the vault file is replaced; restore() starts from the dialog's confirm button, so
// cancelling changes nothing.
void LocalVaultSection::confirmRestore()
{
    const auto l = AppLocalizations::of(this);
    if (!l || m_restore->isBusy())
        return;
    QDialog *dialog = SmallDialogs::confirm(this, l->standaloneRestoreConfirmTitle(),
                                            l->standaloneRestoreConfirmMessage(), l->commonCancel(),
                                            l->standaloneRestoreConfirmButton(), true, [this] { restore(); });
    dialog->setObjectName(QStringLiteral("restoreConfirm"));
}

QCoro::Task<> LocalVaultSection::restore()
{
    const auto l = AppLocalizations::of(this);
    // Tested again because the dialog stood open since confirmRestore() made the same test.
    if (!l || m_restore->isBusy())
        co_return;
    QPointer<LocalVaultSection> self(this);
    // The lock after a restore replaces the local vault page, and this page with it: the
    // outcome is shown on the window.
    QPointer<QWidget> window = this->window();
    // A reference of its own, as m_container cannot be reached through a destroyed section when
    // lock() is called below.
    ProviderContainer &container = m_container;
    m_restore->setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<> replacing = container.read(localBackupServiceProvider).restore();
        co_await replacing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The restored file is opened anew with its own password.
    if (!failure)
        container.read(vaultStoreProvider).lock();
    // Tested after lock(), which can take this section away. The lock itself does not depend on
    // the section still being there.
    if (self)
        self->m_restore->setBusy(false);
    // A cancelled restore is a failure too, so the vault was not locked above and no message is
    // due.
    if (hasFailureCode(failure, u"restore_cancelled") || !window)
        co_return;
    if (failure)
        SnackBar::show(window, l->standaloneRestoreError(failureText(*l, failure)), true);
    else
        SnackBar::show(window, l->standaloneRestoreSuccess());
}

// Leaves the whole migration to a dialog and holds the row busy until that dialog ends, whatever
// its result.
QCoro::Task<> LocalVaultSection::migrate()
{
    const auto l = AppLocalizations::of(this);
    if (!l || m_migrate->isBusy())
        co_return;
    // The dialog asks for the server, whether one is configured or not (local mode has no other
    // place to set one), and the account the vault moves to (the migration signs in to the
    // server with it), confirms, and shows the upload's progress. It lives on the page: the
    // change of mode at its end takes this section away.
    auto *dialog = new LocalMigrationDialog(m_container, m_host ? m_host.data() : this);
    // The dialog deletes itself when closed; nothing here keeps a pointer to it for later.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_migrate->setBusy(true);
    QPointer<LocalVaultSection> self(this);
    // The dialog is the context object and the connection holds its own copy of the callback, so
    // the page can still be closed after this section is gone.
    connect(dialog, &LocalMigrationDialog::migrated, dialog, m_closePage);
    QCoro::Task<int> migrating = awaitDialog(dialog);
    // The dialog's result is not used: closing the page hangs on the migrated signal alone.
    co_await migrating;
    if (self)
        m_migrate->setBusy(false);
}

// Changes the vault mode and then closes the page. If the change throws, closePage() is not
// reached, so the page stays and the failure goes to launchReported.
QCoro::Task<> LocalVaultSection::switchToServer()
{
    ProviderContainer &container = m_container;
    // Copied into the coroutine before the await, since the change of mode can destroy the section
    // and m_closePage with it.
    const std::function<void()> closePage = m_closePage;
    QCoro::Task<> switching = switchVaultMode(container, VaultMode::Server);
    co_await switching;
    closePage();
}
