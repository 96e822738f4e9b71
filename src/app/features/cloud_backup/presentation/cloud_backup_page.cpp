#include "features/cloud_backup/presentation/cloud_backup_page.h"

#include "core/errors.h"
#include "core/l10n/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_background.h"
#include "core/widgets/vault_dialogs.h"
#include "features/cloud_backup/presentation/backup_picker_dialog.h"
#include "features/cloud_backup/presentation/cloud_backup_page_backend.h"
#include "features/cloud_backup/presentation/cloud_provider_tile.h"
#include "features/cloud_backup/presentation/mega_auth_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

enum CloudBackupBodyPage { cloudLoadingPage, cloudErrorPage, cloudTilesPage };

} // namespace

CloudBackupPage::CloudBackupPage(QWidget *host, ProviderContainer &container)
    : OverlayPage(host), m_backend(&container.read(cloudBackupPageBackendProvider))
{
    setObjectName(QStringLiteral("cloudBackupPage"));
    build();
    connect(this, &OverlayPage::dismissed, this, [this] { m_dismissed = true; });
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    connect(m_backend, &CloudBackupPageBackend::statusChanged, this, &CloudBackupPage::render);
    // The status is read anew each time the page opens.
    m_backend->refreshStatus();
    render();
}

CloudBackupPage *CloudBackupPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new CloudBackupPage(host, container);
    page->OverlayPage::open();
    return page;
}

void CloudBackupPage::build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_appBar = new PageAppBar(this);
    page->addWidget(m_appBar);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("body"));
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);

    m_body = new QStackedWidget(column);
    m_body->setObjectName(QStringLiteral("status"));
    auto *loading = new QWidget(m_body);
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addWidget(new BusyIndicator(32, loading), 0, Qt::AlignCenter);
    m_body->insertWidget(cloudLoadingPage, loading);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("statusError"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setProperty(AppTheme::kRoleProperty, QStringLiteral("error-text"));
    m_body->insertWidget(cloudErrorPage, m_error);

    auto *tiles = new QWidget(m_body);
    auto *tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->setSpacing(12);
    m_subtitle = new QLabel(tiles);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    tileColumn->addWidget(m_subtitle);
    QWidget *previous = m_appBar;
    for (const CloudProviderType type : kCloudProviderTypes) {
        auto *tile = new CloudProviderTile(type, tiles);
        m_tiles.insert(type, tile);
        tileColumn->addWidget(tile);
        connect(tile, &CloudProviderTile::connectRequested, this, [this, type] { _connect(type); });
        connect(tile, &CloudProviderTile::disconnectRequested, this, [this, type] { _disconnect(type); });
        connect(tile, &CloudProviderTile::backupRequested, this, [this, type] { _backup(type); });
        connect(tile, &CloudProviderTile::restoreRequested, this, [this, type] { _restore(type); });
        setTabOrder(previous, tile);
        previous = tile;
    }
    tileColumn->addStretch(1);
    m_body->insertWidget(cloudTilesPage, tiles);
    body->addWidget(m_body);
    body->addStretch(1);

    auto *scroll = new CenteredScrollLayout(column, nullptr, 520);
    scroll->setObjectName(QStringLiteral("scroll"));
    page->addWidget(new ThemedBackground(scroll, this), 1);
}

void CloudBackupPage::render()
{
    const CloudBackupStatusView status = m_backend->status();
    switch (status.status) {
    case CloudBackupStatusView::Status::Loaded:
        m_body->setCurrentIndex(cloudTilesPage);
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            it.value()->render(status.connected.value(it.key(), false), m_state.busy.contains(it.key()));
        break;
    case CloudBackupStatusView::Status::Error:
        m_error->setText(status.errorText);
        m_body->setCurrentIndex(cloudErrorPage);
        break;
    case CloudBackupStatusView::Status::Loading:
        m_body->setCurrentIndex(cloudLoadingPage);
        break;
    }
}

void CloudBackupPage::renderTexts(const AppLocalizations &l)
{
    m_appBar->setTexts(l.cloudBackupTitle(), l.commonBack());
    m_subtitle->setText(l.cloudBackupSubtitle());
    for (CloudProviderTile *tile : std::as_const(m_tiles))
        tile->renderTexts(l);
}

void CloudBackupPage::mark(CloudProviderType type, bool busy)
{
    State next = m_state;
    if (busy)
        next.busy.insert(type);
    else
        next.busy.remove(type);
    m_state = next;
    render();
}

bool CloudBackupPage::isShown() const
{
    return !m_dismissed;
}

void CloudBackupPage::showMessage(const QString &text, bool error)
{
    if (isShown())
        SnackBar::show(this, text, error);
}

QCoro::Task<bool> CloudBackupPage::confirm(const QString &title, const QString &body, const QString &yes,
                                           bool destructive)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (!l)
        co_return false;
    QPointer<CloudBackupPage> self(this);
    QDialog *dialog = VaultDialogs::confirm(this, title, body, l->commonCancel(), yes, destructive, [] {});
    dialog->setObjectName(QStringLiteral("cloudConfirm"));
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // Only a yes given while the page is still shown counts.
    co_return answer == QDialog::Accepted && self && isShown();
}

QCoro::Task<> CloudBackupPage::_connect(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    if (type == CloudProviderType::mega) {
        auto *dialog = new MegaAuthDialog(this, *l, [backend](QString email, QString password) {
            return backend->megaLogin(email, password);
        });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QCoro::Task<int> answering = awaitDialog(dialog);
        const int answer = co_await answering;
        if (answer == QDialog::Accepted && self)
            m_backend->refreshStatus();
        co_return;
    }
    if (type == CloudProviderType::iCloud) {
        // Nothing to sign in: the tile follows whether the container answers.
        m_backend->refreshStatus();
        co_return;
    }
    mark(type, true);
    std::exception_ptr failure;
    try {
        QCoro::Task<> signingIn = backend->authenticate(type);
        co_await signingIn;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showMessage(displayTextOf(failure), true);
    mark(type, false);
    m_backend->refreshStatus();
}

QCoro::Task<> CloudBackupPage::_disconnect(CloudProviderType type)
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
    if (!yes || !self)
        co_return;
    try {
        QCoro::Task<> signingOut = backend->signOut(type);
        co_await signingOut;
    } catch (...) {
        // A failed sign-out leaves the status as it was.
        co_return;
    }
    if (self)
        m_backend->refreshStatus();
}

QCoro::Task<> CloudBackupPage::_backup(CloudProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    QPointer<CloudBackupPage> self(this);
    CloudBackupPageBackend *backend = m_backend;
    mark(type, true);
    if (!backend->hasVaultDatabase()) {
        showMessage(l->standaloneBackupError(QStringLiteral("Vault database not found")), true);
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
    if (!self)
        co_return;
    if (failure)
        showMessage(l->cloudBackupUploadError(displayTextOf(failure)), true);
    else
        showMessage(l->cloudBackupUploadSuccess(cloudProviderDisplayName(type)));
    mark(type, false);
}

QCoro::Task<> CloudBackupPage::_restore(CloudProviderType type)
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
        const QString text = displayTextOf(std::current_exception());
        if (self) {
            showMessage(text, true);
            mark(type, false);
        }
        co_return;
    }
    if (!self)
        co_return;
    mark(type, false);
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
        picker->deleteLater();
    }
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
        QCoro::Task<> restoring = backend->restoreBackup(type, chosen->id);
        co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            showMessage(l->standaloneRestoreError(displayTextOf(failure)), true);
            mark(type, false);
        }
        co_return;
    }
    backend->lockVault();
    if (window)
        SnackBar::show(window, l->cloudBackupRestoreSuccess());
    if (self)
        mark(type, false);
}
