#include "features/import/presentation/third_party_vault_page.h"

#include "core/errors.h"
#include "core/l10n/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/import/domain/active_vault.h"
#include "features/import/domain/third_party_import.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/import/presentation/third_party_provider_tile.h"
#include "core/widgets/vault_dialogs.h"
#include "platform/clock/clock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

enum BodyPage { loadingPage, errorPage, tilesPage };

} // namespace

ThirdPartyVaultPage::ThirdPartyVaultPage(QWidget *host, ProviderContainer &container)
    : OverlayPage(host), m_container(container)
{
    setObjectName(QStringLiteral("thirdPartyVaultPage"));
    build();
    connect(this, &OverlayPage::dismissed, this, [this] { m_dismissed = true; });
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    // The status is asked anew each time the page is shown.
    m_container.invalidate(thirdPartyConnectionStatusProvider);
    m_status = m_container.listen(thirdPartyConnectionStatusProvider, [this](const auto &) { render(); });
    render();
}

ThirdPartyVaultPage *ThirdPartyVaultPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new ThirdPartyVaultPage(host, container);
    page->OverlayPage::open();
    return page;
}

void ThirdPartyVaultPage::build()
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
    m_subtitle = new QLabel(column);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    body->addWidget(m_subtitle);

    m_body = new QStackedWidget(column);
    m_body->setObjectName(QStringLiteral("status"));
    auto *loading = new QWidget(m_body);
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addWidget(new BusyIndicator(32, loading), 0, Qt::AlignCenter);
    m_body->insertWidget(loadingPage, loading);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("statusError"));
    m_error->setWordWrap(true);
    m_error->setProperty(AppTheme::kRoleProperty, QStringLiteral("error-text"));
    m_body->insertWidget(errorPage, m_error);
    auto *tiles = new QWidget(m_body);
    auto *tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->setSpacing(12);
    QWidget *previous = m_appBar;
    for (const ThirdPartyProviderType type : kThirdPartyProviderTypes) {
        auto *tile = new ThirdPartyProviderTile(type, tiles);
        m_tiles.insert(type, tile);
        tileColumn->addWidget(tile);
        connect(tile, &ThirdPartyProviderTile::connectRequested, this, [this, type] { _connect(type); });
        connect(tile, &ThirdPartyProviderTile::disconnectRequested, this, [this, type] { _disconnect(type); });
        connect(tile, &ThirdPartyProviderTile::importRequested, this, [this, type] { _import(type); });
        setTabOrder(previous, tile);
        previous = tile;
    }
    tileColumn->addStretch(1);
    m_body->insertWidget(tilesPage, tiles);
    body->addWidget(m_body);
    body->addStretch(1);

    auto *scroll = new CenteredScrollLayout(column, nullptr, 460);
    scroll->setObjectName(QStringLiteral("scroll"));
    page->addWidget(new ThemedBackground(scroll, this), 1);
}

void ThirdPartyVaultPage::render()
{
    const AsyncValue<ThirdPartyConnectionStatus> status = m_container.read(thirdPartyConnectionStatusProvider);
    if (status.hasValue()) {
        m_body->setCurrentIndex(tilesPage);
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            it.value()->render(status.value().value(it.key(), false), m_state.busy.contains(it.key()));
    } else if (status.hasError()) {
        m_error->setText(displayTextOf(status.exception()));
        m_body->setCurrentIndex(errorPage);
    } else {
        m_body->setCurrentIndex(loadingPage);
    }
}

void ThirdPartyVaultPage::renderTexts(const AppLocalizations &l)
{
    m_appBar->setTexts(l.thirdPartyPageTitle(), l.commonBack());
    m_subtitle->setText(l.thirdPartyPageSubtitle());
    for (ThirdPartyProviderTile *tile : std::as_const(m_tiles))
        tile->renderTexts(l);
}

void ThirdPartyVaultPage::mark(ThirdPartyProviderType type, bool busy)
{
    State next = m_state;
    if (busy)
        next.busy.insert(type);
    else
        next.busy.remove(type);
    m_state = next;
    render();
}

QCoro::Task<bool> ThirdPartyVaultPage::confirm(const QString &title, const QString &body, const QString &yes,
                                               bool destructive)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (!l)
        co_return false;
    QPointer<ThirdPartyVaultPage> self(this);
    QDialog *dialog = VaultDialogs::confirm(this, title, body, l->commonCancel(), yes, destructive, [] {});
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // Only a yes given while the page is still open counts.
    co_return answer == QDialog::Accepted && self && !m_dismissed;
}

QCoro::Task<> ThirdPartyVaultPage::_connect(ThirdPartyProviderType type)
{
    if (m_state.busy.contains(type))
        co_return;
    QCoro::Task<> connecting = _changeConnection(type, true);
    co_await connecting;
}

QCoro::Task<> ThirdPartyVaultPage::_changeConnection(ThirdPartyProviderType type, bool connecting)
{
    QPointer<ThirdPartyVaultPage> self(this);
    mark(type, true);
    std::exception_ptr failure;
    try {
        ThirdPartyVaultService &service = m_container.read(thirdPartyVaultServiceProvider);
        QCoro::Task<> changing = connecting ? service.connect(type, QPointer<QObject>(this)) : service.disconnect(type);
        co_await changing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !m_dismissed)
        SnackBar::show(this, displayTextOf(failure), true);
    mark(type, false);
    // Every source's state is asked again, not only this one's.
    m_container.invalidate(thirdPartyConnectionStatusProvider);
}

QCoro::Task<> ThirdPartyVaultPage::_disconnect(ThirdPartyProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    const QString name = thirdPartyDisplayName(type);
    QPointer<ThirdPartyVaultPage> self(this);
    QCoro::Task<bool> asking = confirm(l->thirdPartyDisconnectTitle(name), l->thirdPartyDisconnectBody(),
                                       l->thirdPartyDisconnect(), true);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    QCoro::Task<> disconnecting = _changeConnection(type, false);
    co_await disconnecting;
}

QCoro::Task<> ThirdPartyVaultPage::_import(ThirdPartyProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    const QString name = thirdPartyDisplayName(type);
    QPointer<ThirdPartyVaultPage> self(this);
    QCoro::Task<bool> asking = confirm(l->thirdPartyImportConfirmTitle(name), l->thirdPartyImportConfirmBody(name),
                                       l->thirdPartyImportConfirmButton(), false);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // A locked or unloaded vault would take no item (the local vault ignores saves then): say so
    // before loading anything.
    ActiveVault vault(m_container);
    if (!vault.isLoaded()) {
        SnackBar::show(this, l->csvImportErrorNotLoaded(), true);
        co_return;
    }
    mark(type, true);
    int saved = 0;
    int unreadable = 0;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<VaultItem>> loading = m_container.read(thirdPartyVaultServiceProvider).loadItems(type);
        const QList<VaultItem> items = co_await loading;
        unreadable = m_container.read(thirdPartyVaultServiceProvider).unreadableInLastLoad(type);
        QCoro::Task<int> importing = importThirdPartyItems(vault, items, m_container.read(clockProvider).now());
        saved = co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!m_dismissed) {
        if (failure)
            SnackBar::show(this, l->thirdPartyImportError(displayTextOf(failure)), true);
        else if (unreadable > 0)
            SnackBar::show(this, l->thirdPartyImportSuccess(saved, name) + QLatin1Char(' ')
                                     + l->thirdPartyImportUnreadable(unreadable), true);
        else
            SnackBar::show(this, l->thirdPartyImportSuccess(saved, name));
    }
    mark(type, false);
}
