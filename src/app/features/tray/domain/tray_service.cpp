/*
 * Runs the tray icon: holds the favourites, captions and lock state, builds the menu from them and
 * acts on the entry the user picks. init() has to succeed first; until then, and after destroy(),
 * no menu is built and new favourites are dropped. Updates go through rebuildMenu(), which
 * replaces the menu as a whole. Clicks come back by key to handleMenuClick(), which looks the item
 * up in the favourites held at that moment.
 */
#include "features/tray/domain/tray_service.h"

#include "core/errors.h"
#include "core/services/secret_clipboard.h"
#include "features/tray/domain/tray_logging.h"

#include <QCoreApplication>

TrayService::TrayService(std::unique_ptr<TrayIcon> icon, CopyAction copy)
    : m_icon(std::move(icon)), m_copy(std::move(copy))
{
}

TrayService::~TrayService() = default;

// Can be called again: an empty action keeps the earlier one, so a plain init() after destroy()
// brings the tray back with the same actions.
void TrayService::init(LockAction onLock, RepromptCheck onReprompt)
{
    if (onLock)
        m_onLock = std::move(onLock);
    if (onReprompt)
        m_onReprompt = std::move(onReprompt);
    if (m_initialized)
        return;
    try {
        m_icon->show(QIcon(kIconAsset), kToolTip);
        m_clicks = connect(m_icon.get(), &TrayIcon::entryChosen, this,
                           [this](const QString &key) { handleMenuClick(key); });
        // Set before the menu is built, since rebuildMenu() does nothing without it. If show()
        // throws, it stays false and a later init() tries again.
        m_initialized = true;
        rebuildMenu();
    } catch (const std::exception &e) {
        qCWarning(lcTrayService).noquote() << "init failed:" << displayTextOf(e);
    }
}

void TrayService::destroy()
{
    // The favourites are whole items, passwords included: a tray turned off keeps none of them.
    m_favorites.clear();
    m_locked = true;
    if (!m_initialized)
        return;
    disconnect(m_clicks);
    m_icon->hide();
    m_initialized = false;
}

void TrayService::updateFavorites(const QList<VaultItem> &items, const TrayLabels &labels)
{
    if (!m_initialized)
        return;
    m_favorites = TrayMenu::favorites(items);
    m_locked = false;
    m_labels = labels;
    rebuildMenu();
}

void TrayService::setLocked(const TrayLabels &labels)
{
    m_locked = true;
    // Cleared even when no tray is shown, so locking leaves no items here.
    m_favorites.clear();
    if (!m_initialized)
        return;
    m_labels = labels;
    rebuildMenu();
}

void TrayService::setLabels(const TrayLabels &labels)
{
    if (labels == m_labels)
        return;
    m_labels = labels;
    rebuildMenu();
}

void TrayService::rebuildMenu()
{
    if (m_initialized)
        m_icon->setMenu(TrayMenu::build(m_locked, m_favorites, m_labels));
}

void TrayService::showWindow()
{
    if (m_window.show)
        m_window.show();
}

// Takes the key by value, as the coroutine can outlive the signal's argument while it waits.
QCoro::Task<> TrayService::handleMenuClick(QString key)
{
    if (key == TrayMenu::kOpenKey) {
        showWindow();
        co_return;
    }
    if (key == TrayMenu::kLockKey) {
        if (m_onLock)
            m_onLock();
        showWindow();
        co_return;
    }
    if (key == TrayMenu::kQuitKey) {
        if (m_window.close)
            m_window.close();
        QCoreApplication::quit();
        co_return;
    }
    const bool user = key.startsWith(TrayMenu::kCopyUserPrefix);
    if (!user && !key.startsWith(TrayMenu::kCopyPassPrefix))
        co_return;
    // Both copy prefixes have ten characters, so one length cuts either: "copy_pass_42" gives
    // "42". Prefixes of different lengths would break this.
    const QString id = key.mid(TrayMenu::kCopyUserPrefix.size());
    const auto favorite = std::find_if(m_favorites.cbegin(), m_favorites.cend(),
                                       [&id](const VaultItem &item) { return item.id == id; });
    if (favorite == m_favorites.cend() || !favorite->login)
        co_return;
    // Copied out before the wait: the favourites may be cleared or replaced while the question is
    // open, so the iterator must not be used after it.
    const QString value = (user ? favorite->login->username : favorite->login->password).value_or(QString());
    if (value.isEmpty())
        co_return;
    if (favorite->needsReprompt()) {
        // Without a way to ask, an item that needs the question is not copied.
        if (!m_onReprompt)
            co_return;
        QPointer<TrayService> self(this);
        auto asking = m_onReprompt();
        const bool granted = co_await asking;
        // The service may be gone after the wait, so self is checked before m_copy is touched.
        if (!granted || !self)
            co_return;
    }
    auto copying = m_copy(value);
    co_await copying;
}

namespace {

// The secret clipboard is a service of the root container, which outlives the task; the copy is
// made before any wait anyway.
QCoro::Task<> copySecret(SecretClipboard &clipboard, QString text)
{
    clipboard.copy(text);
    co_return;
}

} // namespace

std::shared_ptr<TrayService> makeTrayService(Ref &ref, std::unique_ptr<TrayIcon> icon)
{
    // The service lives in the container, so the container outlives it.
    ProviderContainer *container = &ref.container();
    return std::make_shared<TrayService>(std::move(icon), [container](QString text) {
        return copySecret(container->read(secretClipboardProvider), std::move(text));
    });
}
