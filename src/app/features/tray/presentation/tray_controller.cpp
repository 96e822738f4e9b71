#include "features/tray/presentation/tray_controller.h"

#include "core/widgets/first_frame.h"
#include "core/widgets/localized.h"
#include "features/tray/domain/tray_enabled_notifier.h"
#include "features/tray/domain/tray_service.h"
#include "features/tray/presentation/tray_reprompt.h"
#include "features/vault/domain/vault_page_view.h"
#include "features/vault/presentation/vault_in_use.h"

#include <QPointer>
#include <QVBoxLayout>

TrayController::TrayController(ProviderContainer &container, QWidget *child, QWidget *parent)
    : QWidget(parent), m_container(container), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);

    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_labels = TrayLabels::from(l);
        if (m_trayStarted)
            tray().setLabels(m_labels);
    });

    // Reading the store at once builds the server vault's in server mode, and with it the vault
    // state, which then lives from the start.
    m_vaultWatch = std::make_unique<VaultStoreWatch>(
        container, this, [this] { followVault(); }, [this] { followSession(); });
    m_settingSubscription = container.listen(trayEnabledProvider, [this](const AsyncValue<bool> &value) {
        if (!value.hasValue())
            return;
        const bool firstValue = !std::exchange(m_settingSeen, true);
        if (value.value())
            startTray();
        else if (firstValue)
            tray().destroy(); // started as if on before the stored "off" was read
    });

    callAfterNextFrame(this, [this] { maybeInit(); });
}

TrayController::~TrayController() = default;

namespace {

// The menu offers the favourites of a vault a server keeps only (one with the server's actions);
// the vault kept on this device is never offered here, so the menu keeps its locked form then.
bool keptByServer(VaultStore &store)
{
    return store.serverActions() != nullptr;
}

bool offersFavorites(VaultStore &store)
{
    return keptByServer(store) && store.isLoaded();
}

// Picked in place: the menu is built again on every change of the vault, each decrypted chunk
// and each keystroke of a search included.
QList<VaultItem> favoritesOf(const VaultStore &store)
{
    return store.firstDecryptedItems(TrayMenu::isFavorite, TrayMenu::kMaxFavorites);
}

// Brings the window forward and asks there; no window left, no grant.
QCoro::Task<bool> askReprompt(QPointer<TrayController> controller)
{
    if (!controller)
        co_return false;
    QWidget *window = controller->window();
    window->showNormal();
    window->raise();
    window->activateWindow();
    TrayReprompt &gate = controller->container().read(trayRepromptProvider);
    auto asking = gate.authenticate(controller);
    co_return co_await asking;
}

} // namespace

bool TrayController::trayWanted()
{
    const AsyncValue<bool> enabled = m_container.read(trayEnabledProvider);
    return !enabled.hasValue() || enabled.value();
}

TrayService &TrayController::tray()
{
    return m_container.read(trayServiceProvider);
}

void TrayController::maybeInit()
{
    if (trayWanted())
        startTray();
}

void TrayController::startTray()
{
    TrayService &service = tray();
    QPointer<QWidget> shown = window();
    service.setWindow({[shown] {
                           if (!shown)
                               return;
                           shown->showNormal();
                           shown->raise();
                           shown->activateWindow();
                       },
                       [shown] {
                           if (shown)
                               shown->close();
                       }});
    QPointer<TrayController> self(this);
    auto lock = [self] {
        if (self)
            self->m_container.read(vaultStoreProvider).lock();
    };
    auto reprompt = [self] {
        QPointer<TrayController> target = self;
        return askReprompt(target);
    };
    service.setLabels(m_labels);
    service.init(lock, reprompt);
    m_trayStarted = true;
    syncCurrentState();
}

void TrayController::syncCurrentState()
{
    VaultStore &store = m_container.read(vaultStoreProvider);
    if (store.isOpen() && offersFavorites(store))
        tray().updateFavorites(favoritesOf(store), m_labels);
    else
        tray().setLocked(m_labels);
}

// A session no longer open (locked, signed out) takes the favourites off the menu.
void TrayController::followSession()
{
    if (trayWanted() && !m_container.read(vaultStoreProvider).isOpen())
        tray().setLocked(m_labels);
}

// Every change of the loaded vault, each decrypted chunk too, rebuilds the menu; a vault still
// loading leaves it as it is.
void TrayController::followVault()
{
    if (!trayWanted())
        return;
    VaultStore &store = m_container.read(vaultStoreProvider);
    if (offersFavorites(store)) {
        tray().updateFavorites(favoritesOf(store), m_labels);
        return;
    }
    const VaultPageView::Status status = keptByServer(store) ? store.listing(VaultFilter()).status
                                                             : VaultPageView::Status::Initial;
    if (status != VaultPageView::Status::Loading && status != VaultPageView::Status::NoValue)
        tray().setLocked(m_labels);
}
