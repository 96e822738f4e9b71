/*
 * Shows one tile per import source and runs the connect, disconnect and import actions the tiles
 * ask for. Each action is a coroutine that checks the source isn't busy, marks it busy, awaits the
 * service and reports the outcome as a message. What the tiles show comes from two places: the
 * connection status provider and the page's own set of busy types, joined in render. Since the
 * page can be destroyed while an action waits, the coroutines hold a guarded pointer to it and
 * test that before they draw again.
 */
#include "features/import/presentation/third_party_vault_page.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/localized.h"
#include "features/import/domain/third_party_import.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/import/presentation/third_party_provider_tile.h"
#include "features/vault/domain/vault_store.h"
#include "platform/clock/clock.h"

#include <QPointer>

ThirdPartyVaultPage::ThirdPartyVaultPage(QWidget *host, ProviderContainer &container)
    : ServiceTilesPage(host, {.maxWidth = 460}), m_container(container)
{
    setObjectName(QStringLiteral("thirdPartyVaultPage"));
    for (const ThirdPartyProviderType type : kThirdPartyProviderTypes) {
        auto *tile = new ThirdPartyProviderTile(type, tilesParent());
        m_tiles.insert(type, tile);
        addTile(tile);
        // The type is captured by value, as the loop variable is gone when the signal comes.
        connect(tile, &ThirdPartyProviderTile::connectRequested, this, [this, type] { connectProvider(type); });
        connect(tile, &ThirdPartyProviderTile::disconnectRequested, this, [this, type] { disconnectProvider(type); });
        connect(tile, &ThirdPartyProviderTile::importRequested, this, [this, type] { runImport(type); });
    }
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    // The status is asked anew each time the page is shown.
    m_container.invalidate(thirdPartyConnectionStatusProvider);
    // The listener ignores the value it is handed, because render reads the provider itself; so
    // the same method also serves changes of the busy set.
    m_status = m_container.listen(thirdPartyConnectionStatusProvider, [this](const auto &) { render(); });
    render();
}

ThirdPartyVaultPage *ThirdPartyVaultPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new ThirdPartyVaultPage(host, container);
    // The qualified name is needed: the static open of this class hides the inherited one.
    page->OverlayPage::open();
    return page;
}

void ThirdPartyVaultPage::render()
{
    // A value is tested first, so it wins over an error if the status holds both. The loading view
    // is left for a status with neither.
    const AsyncValue<ThirdPartyConnectionStatus> status = m_container.read(thirdPartyConnectionStatusProvider);
    if (status.hasValue()) {
        showTiles();
        // A type missing from the status map counts as not connected.
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            it.value()->render(status.value().value(it.key(), false), m_state.busy.contains(it.key()));
    } else if (status.hasError()) {
        // Without localizations near the page there is no text to show, and the view stays as it
        // was.
        if (const auto l = LocalizationScope::localizationsNear(this))
            showError(failureText(*l, status.exception()));
    } else {
        showLoading();
    }
}

void ThirdPartyVaultPage::renderTexts(const AppLocalizations &l)
{
    setTexts(l.thirdPartyPageTitle(), l.commonBack(), l.thirdPartyPageSubtitle());
    for (ThirdPartyProviderTile *tile : std::as_const(m_tiles))
        tile->renderTexts(l);
}

void ThirdPartyVaultPage::mark(ThirdPartyProviderType type, bool busy)
{
    // The state is replaced as a whole and drawn at once, so a tile's spinner follows the busy set
    // without a second call.
    m_state = State{.busy = withBusy(m_state.busy, type, busy)};
    render();
}

QCoro::Task<> ThirdPartyVaultPage::connectProvider(ThirdPartyProviderType type)
{
    // Busy is kept by type: while KeePass connects, a second KeePass request returns here, but one
    // for Proton Pass goes ahead.
    if (m_state.busy.contains(type))
        co_return;
    QCoro::Task<> connecting = changeConnection(type, true);
    co_await connecting;
}

QCoro::Task<> ThirdPartyVaultPage::changeConnection(ThirdPartyProviderType type, bool connecting)
{
    QPointer<ThirdPartyVaultPage> self(this);
    mark(type, true);
    std::exception_ptr failure;
    try {
        // The read is inside the try as well, so a service that can't be made is reported like a
        // failed connect.
        ThirdPartyVaultService &service = m_container.read(thirdPartyVaultServiceProvider);
        QCoro::Task<> changing = connecting ? service.connect(type, QPointer<QObject>(this)) : service.disconnect(type);
        co_await changing;
    } catch (...) {
        // Only stored here; it is shown after the check that the page still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (const auto l = LocalizationScope::localizationsNear(this); failure && l)
        showMessage(failureText(*l, failure), true);
    // Reached after success and failure alike. Without it the type would stay busy and each later
    // action on it would return at once.
    mark(type, false);
    // Every source's state is asked again, not only this one's.
    m_container.invalidate(thirdPartyConnectionStatusProvider);
}

QCoro::Task<> ThirdPartyVaultPage::disconnectProvider(ThirdPartyProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    const QString name = thirdPartyDisplayName(type);
    QPointer<ThirdPartyVaultPage> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("thirdPartyConfirm"), l->thirdPartyDisconnectTitle(name),
                                       l->thirdPartyDisconnectBody(), l->thirdPartyDisconnect(), true);
    const bool yes = co_await asking;
    // The page may have gone while the question was open, so a yes alone isn't enough to go on.
    if (!yes || !self)
        co_return;
    QCoro::Task<> disconnecting = changeConnection(type, false);
    co_await disconnecting;
}

QCoro::Task<> ThirdPartyVaultPage::runImport(ThirdPartyProviderType type)
{
    const auto l = LocalizationScope::localizationsNear(this);
    if (m_state.busy.contains(type) || !l)
        co_return;
    const QString name = thirdPartyDisplayName(type);
    QPointer<ThirdPartyVaultPage> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("thirdPartyConfirm"), l->thirdPartyImportConfirmTitle(name),
                                       l->thirdPartyImportConfirmBody(name), l->thirdPartyImportConfirmButton(), false);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // A locked or unloaded vault would take no item (the local vault ignores saves then): say so
    // before loading anything.
    // Kept for the whole import: one import writes into one vault.
    const std::shared_ptr<VaultStore> vault = m_container.read(vaultStoreProvider).shared_from_this();
    if (!vault->isLoaded()) {
        showMessage(l->csvImportErrorNotLoaded(), true);
        co_return;
    }
    // Marked only after the question and the vault check, so the early returns above have no busy
    // mark to take back.
    mark(type, true);
    int saved = 0;
    int unreadable = 0;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<VaultItem>> loading = m_container.read(thirdPartyVaultServiceProvider).loadItems(type);
        const QList<VaultItem> items = co_await loading;
        // Read after loading, since the count belongs to the load just finished.
        unreadable = m_container.read(thirdPartyVaultServiceProvider).unreadableInLastLoad(type);
        QCoro::Task<int> importing = importThirdPartyItems(*vault, items, m_container.read(clockProvider).now());
        saved = co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure hides the counts. Otherwise, with 5 saved and 2 unreadable, the success text for 5
    // and the unreadable text for 2 are joined by a space and shown with the same flag as an
    // error.
    if (failure)
        showMessage(l->thirdPartyImportError(failureText(*l, failure)), true);
    else if (unreadable > 0)
        showMessage(l->thirdPartyImportSuccess(saved, name) + QLatin1Char(' ')
                        + l->thirdPartyImportUnreadable(unreadable),
                    true);
    else
        showMessage(l->thirdPartyImportSuccess(saved, name));
    // Unlike a connect or disconnect, an import doesn't ask for the connection status again.
    mark(type, false);
}
