#pragma once

#include "features/tray/data/tray_icon.h"
#include "features/tray/domain/tray_labels.h"
#include "features/tray/domain/tray_menu.h"
#include "foundation/state/not_wired.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The one tray of the process: the icon, its menu in the locked or the unlocked form, and the
// menu's actions. Until started (and after destroy) the updates do nothing, except that
// destroy and setLocked always drop the favourites held.
class TrayService : public QObject
{
    Q_OBJECT
public:
    using LockAction = std::function<void()>;
    using RepromptCheck = std::function<QCoro::Task<bool>()>;
    using CopyAction = std::function<QCoro::Task<>(QString)>;

    TrayService(std::unique_ptr<TrayIcon> icon, CopyAction copy);
    ~TrayService() override;

    // Starts the tray once; callbacks given replace the ones held, empty ones keep them.
    void init(LockAction onLock = {}, RepromptCheck onReprompt = {});
    void destroy();
    void updateFavorites(const QList<VaultItem> &items, const TrayLabels &labels);
    void setLocked(const TrayLabels &labels);
    // New captions, shown at once when the tray runs and from its start otherwise.
    void setLabels(const TrayLabels &labels);
    // What "open", "lock" and the re-prompt do to bring the window to the front, and what
    // "quit" does to close it; the screens supply both.
    struct WindowActions
    {
        std::function<void()> show;
        std::function<void()> close;
    };
    void setWindow(WindowActions window) { m_window = std::move(window); }

    QCoro::Task<> handleMenuClick(QString key);

    bool isStarted() const { return m_initialized; }
    // Whether the desktop has a tray host; without one the icon cannot show.
    bool isAvailable() const { return m_icon->isAvailable(); }
    bool isLocked() const { return m_locked; }
    const QList<VaultItem> &favorites() const { return m_favorites; }
    TrayIcon &icon() const { return *m_icon; }

    static inline const QString kToolTip = QStringLiteral("Olvarin");
    static inline const QString kIconAsset = QStringLiteral(":/assets/icon/app_icon.png");

private:
    void rebuildMenu();
    void showWindow();

    std::unique_ptr<TrayIcon> m_icon;
    CopyAction m_copy;
    bool m_initialized = false;
    LockAction m_onLock;
    RepromptCheck m_onReprompt;
    QList<VaultItem> m_favorites;
    bool m_locked = true;
    TrayLabels m_labels;
    WindowActions m_window;
    QMetaObject::Connection m_clicks;
};

// A tray over `icon` that copies through the secret clipboard (cleared after 30 seconds).
std::shared_ptr<TrayService> makeTrayService(Ref &ref, std::unique_ptr<TrayIcon> icon);

// The desktop session's tray icon is a widget: the application layer supplies the tray.
inline const Provider<TrayService> trayServiceProvider{notWired<TrayService>("trayServiceProvider")};
