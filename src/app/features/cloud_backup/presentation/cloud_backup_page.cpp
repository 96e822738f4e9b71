/*
 * Runs the cloud backup page: tiles send requests, the page's coroutines carry them out through
 * the backend, and render() redraws from the backend's status and the page's own busy marks. An
 * operation first checks that its type is not busy. The page can be destroyed during any await, so
 * the coroutines hold a guarded pointer to it and test that before touching members again. The
 * backend is copied to a local, since it outlives the page.
 */
#include "features/cloud_backup/presentation/cloud_backup_page.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "features/cloud_backup/data/icloud_provider.h"
#include "features/cloud_backup/presentation/backup_picker_dialog.h"
#include "features/cloud_backup/presentation/cloud_backup_page_backend.h"
#include "features/cloud_backup/presentation/cloud_client_id_dialog.h"
#include "features/cloud_backup/presentation/cloud_provider_tile.h"
#include "features/cloud_backup/presentation/mega_auth_dialog.h"

#include <QDialog>
#include <QPointer>

CloudBackupPage::CloudBackupPage(QWidget *host, ProviderContainer &container)
    : ServiceTilesPage(host, {.maxWidth = 520, .subtitleOverTilesOnly = true, .errorAlignment = Qt::AlignCenter}),
      m_backend(&container.read(cloudBackupPageBackendProvider))
{
    setObjectName(QStringLiteral("cloudBackupPage"));
    // One tile per type in the enumeration's order. Each handler captures the type by value, as
    // the loop variable is gone when the signal comes.
    for (const CloudProviderType type : kCloudProviderTypes) {
        auto *tile = new CloudProviderTile(type, tilesParent());
        m_tiles.insert(type, tile);
        addTile(tile);
        connect(tile, &CloudProviderTile::connectRequested, this, [this, type] { connectProvider(type); });
        connect(tile, &CloudProviderTile::disconnectRequested, this, [this, type] { disconnectProvider(type); });
        connect(tile, &CloudProviderTile::backupRequested, this, [this, type] { backUp(type); });
        connect(tile, &CloudProviderTile::restoreRequested, this, [this, type] { restoreBackup(type); });
        connect(tile, &CloudProviderTile::clientIdRequested, this, [this, type] { editClientId(type); });
        connect(tile, &CloudProviderTile::cancelSignInRequested, this, [this, type] { cancelSignIn(type); });
    }
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    // Connected before the refresh below, so that no change it reports is missed.
    connect(m_backend, &CloudBackupPageBackend::statusChanged, this, &CloudBackupPage::render);
    // The status is read anew each time the page opens.
    m_backend->refreshStatus();
    // Draws whatever status the backend holds at this moment; later ones arrive through the
    // signal.
    render();
}

CloudBackupPage *CloudBackupPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new CloudBackupPage(host, container);
    // Qualified because the static open() of this class hides the inherited one.
    page->OverlayPage::open();
    return page;
}

void CloudBackupPage::render()
{
    const CloudBackupStatusView status = m_backend->status();
    switch (status.status) {
    case CloudBackupStatusView::Status::Loaded:
        showTiles();
        // A type without an entry in the status counts as not connected. The busy marks come from
        // the page, so they survive a new status.
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            it.value()->render(status.connected.value(it.key(), false), m_state.busy.contains(it.key()),
                               m_state.signingIn.contains(it.key()));
        break;
    case CloudBackupStatusView::Status::Error:
        if (const auto l = LocalizationScope::localizationsNear(this))
            showError(failureText(*l, status.error));
        break;
    case CloudBackupStatusView::Status::Loading: showLoading(); break;
    }
}

void CloudBackupPage::renderTexts(const AppLocalizations &l)
{
    setTexts(l.cloudBackupTitle(), l.commonBack(), l.cloudBackupSubtitle());
    for (CloudProviderTile *tile : std::as_const(m_tiles))
        tile->renderTexts(l);
}

void CloudBackupPage::mark(CloudProviderType type, bool busy, bool signingIn)
{
    // Both sets are replaced together, and signingIn stays a subset of busy: mark(type, true,
    // true) enters the type in both, while mark(type, false) removes it from both.
    m_state = State{.busy = withBusy(m_state.busy, type, busy),
                    .signingIn = withBusy(m_state.signingIn, type, busy && signingIn)};
    render();
}

QCoro::Task<bool> CloudBackupPage::confirm(QString title, QString body, QString yes, bool destructive)
{
    // The qualification is needed: this class's confirm() hides the base's version, which takes
    // the dialog's object name as well.
    return ServiceTilesPage::confirm(QStringLiteral("cloudConfirm"), title, body, yes, destructive);
}

QCoro::Task<> CloudBackupPage::connectProvider(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    // A second request for a busy type is dropped, not queued. Other types are unaffected and may
    // run at the same time.
    if (m_state.busy.contains(type) || !l)
        co_return;
    // Becomes null when the page is destroyed during an await; the coroutine itself goes on to its
    // end.
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    if (type == CloudProviderType::Mega) {
        // The dialog performs the login itself through this callback, so the tile is not marked
        // busy. The callback captures the backend rather than the page.
        auto *dialog = new MegaAuthDialog(
            this, *l, [backend](QString email, QString password) { return backend->megaLogin(email, password); });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QCoro::Task<int> answering = awaitDialog(dialog);
        const int answer = co_await answering;
        // Only an accepted dialog can have changed the connection.
        if (answer == QDialog::Accepted && self)
            m_backend->refreshStatus();
        co_return;
    }
    if (type == CloudProviderType::ICloud) {
        // Nothing to sign in, and no iCloud Drive on this platform: say so rather than let the
        // tile only blink.
        if (const auto l = LocalizationScope::localizationsNear(this))
            showMessage(l->failureICloudUnavailable(), true);
        m_backend->refreshStatus();
        co_return;
    }
    // No client id is built in: without one of the user's, the sign-in could only fail.
    if (backend->clientId(type).isEmpty()) {
        QCoro::Task<bool> registering = editClientId(type);
        const bool saved = co_await registering;
        // Everything is checked again because time passed in the dialog: the page may be gone, the
        // id may have been saved empty, or another operation may have begun on this type. The test
        // of self must come before m_state is read.
        if (!saved || !self || backend->clientId(type).isEmpty() || m_state.busy.contains(type))
            co_return;
    }
    mark(type, true, true);
    // The failure is kept for later, so that success, failure and cancellation share the clean-up
    // below.
    std::exception_ptr failure;
    try {
        QCoro::Task<> signingIn = backend->authenticate(type);
        co_await signingIn;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // remove() both answers whether the user cancelled and clears the note. It runs after a
    // success too; a note left behind would silence the next real failure.
    const bool cancelled = m_cancelledSignIns.remove(type);
    if (const auto l = LocalizationScope::localizationsNear(this); failure && !cancelled && l)
        showMessage(failureText(*l, failure), true);
    mark(type, false);
    // Asked for after a failure as well, so that the tile shows what the provider reports and not
    // what the page assumes.
    m_backend->refreshStatus();
}

QCoro::Task<bool> CloudBackupPage::editClientId(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    // Types without a browser sign-in have no client id to edit and get false without a dialog.
    if (!isOAuthCloudProvider(type) || m_state.busy.contains(type) || !l)
        co_return false;
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    // The dialog is a child of the page and is destroyed with it, so it needs a guarded pointer of
    // its own.
    QPointer<CloudClientIdDialog> dialog = new CloudClientIdDialog(this, *l, type, backend->clientId(type));
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // The text is read before the dialog goes (it goes with the page otherwise).
    std::optional<QString> clientId;
    if (dialog) {
        // Stays absent on Cancel, which is different from an accepted but empty text.
        if (answer == QDialog::Accepted)
            clientId = dialog->clientId();
        dialog->deleteLater();
    }
    if (!clientId || !self)
        co_return false;
    backend->setClientId(type, *clientId);
    co_return true;
}

void CloudBackupPage::cancelSignIn(CloudProviderType type)
{
    // Without a sign-in under way nothing would clear the note made below, and it would hide the
    // failure of a later one.
    if (!m_state.signingIn.contains(type))
        return;
    // Noted before the backend is told, so that connectProvider() finds the note even if the
    // sign-in ends within that call.
    m_cancelledSignIns.insert(type);
    m_backend->cancelSignIn(type);
}

QCoro::Task<> CloudBackupPage::disconnectProvider(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    const QString name = cloudProviderDisplayName(type);
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    QCoro::Task<bool> asking = confirm(l->cloudBackupDisconnectTitle(name), l->cloudBackupDisconnectBody(),
                                       l->cloudBackupDisconnect(), true);
    const bool yes = co_await asking;
    // Yes is not enough: the page may have gone while the question was open.
    if (!yes || !self)
        co_return;
    try {
        QCoro::Task<> signingOut = backend->signOut(type);
        co_await signingOut;
    } catch (...) {
        // A failed sign-out leaves the status as it was.
        co_return;
    }
    // Reached only after a successful sign-out; the tile changes once the new status arrives.
    if (self)
        m_backend->refreshStatus();
}

QCoro::Task<> CloudBackupPage::backUp(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    // Marked before the first await, so that a second press finds the type busy. Each way out with
    // the page still alive must remove the mark, or the tile stays blocked.
    mark(type, true);
    // Checked first, so that a missing local database is reported as such without contacting the
    // service.
    if (!backend->hasVaultDatabase()) {
        showMessage(l->standaloneBackupError(l->cloudBackupDatabaseMissing()), true);
        mark(type, false);
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> uploading = backend->uploadBackup(type);
        co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    // The upload has ended by now, but with the page gone its outcome is not shown.
    if (!self)
        co_return;
    if (failure)
        showMessage(l->cloudBackupUploadError(failureText(*l, failure)), true);
    else
        showMessage(l->cloudBackupUploadSuccess(cloudProviderDisplayName(type)));
    mark(type, false);
}

// Goes through listing, choice, confirmation, restore and lock, in that order. Nothing local is
// replaced before the confirmation, and each earlier step can end the whole without effect.
QCoro::Task<> CloudBackupPage::restoreBackup(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    mark(type, true);
    QList<CloudBackupFile> files;
    try {
        QCoro::Task<QList<CloudBackupFile>> listing = backend->listBackups(type);
        files = co_await listing;
    } catch (...) {
        const QString text = failureText(*l, std::current_exception());
        if (self) {
            showMessage(text, true);
            mark(type, false);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The mark covers the listing only; it is set again for the restore itself.
    mark(type, false);
    // The page may still exist but be closed already; no dialog should then open from it.
    if (!isShown())
        co_return;
    if (files.isEmpty()) {
        showMessage(l->cloudBackupNoFiles());
        co_return;
    }

    QPointer<BackupPickerDialog> picker = new BackupPickerDialog(this, *l, files);
    QCoro::Task<int> picking = awaitDialog(picker);
    const int picked = co_await picking;
    // The choice is read before the dialog goes (it goes with the page otherwise).
    std::optional<CloudBackupFile> chosen;
    if (picker) {
        if (picked == QDialog::Accepted)
            chosen = picker->chosen();
        // The dialog does not delete itself on closing, which is what lets the choice be read
        // above.
        picker->deleteLater();
    }
    // Covers Cancel, a destroyed page and one closed while the picker was open.
    if (!chosen || !self || !isShown())
        co_return;

    QCoro::Task<bool> asking = confirm(l->cloudBackupRestoreConfirmTitle(), l->cloudBackupRestoreConfirmBody(),
                                       l->cloudBackupRestore(), true);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;

    // Locking after the restore replaces the local vault page, and this page with it: the outcome
    // is shown on the window.
    QPointer<QWidget> window = this->window();
    mark(type, true);
    std::exception_ptr failure;
    try {
        // The id goes back exactly as the listing gave it; only the provider can interpret it.
        QCoro::Task<> restoring = backend->restoreBackup(type, chosen->id);
        co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a failure the vault is not locked, and the message goes to the page, if it is still
    // there.
    if (failure) {
        if (self) {
            showMessage(l->standaloneRestoreError(failureText(*l, failure)), true);
            mark(type, false);
        }
        co_return;
    }
    // Called through the local pointer, as the page may be gone by now, and only after a
    // successful restore.
    backend->lockVault();
    if (window)
        SnackBar::show(window, l->cloudBackupRestoreSuccess());
    // The page usually goes with the lock; if it is still there, its tile must be released.
    if (self)
        mark(type, false);
}
