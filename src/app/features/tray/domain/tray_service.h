#pragma once

#include "features/tray/data/tray_icon.h"
#include "features/tray/domain/tray_labels.h"
#include "features/tray/domain/tray_menu.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The one tray of the process: the icon, its menu in the locked or the unlocked form, and the
// menu's actions. Until started (and after destroy) the updates do nothing.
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
    // The window that "open", "lock" and the re-prompt bring to the front and "quit" closes.
    void setWindow(QWidget *window) { m_window = window; }

    QCoro::Task<> handleMenuClick(QString key);

    bool isStarted() const { return m_initialized; }
    bool isLocked() const { return m_locked; }
    const QList<VaultItem> &favorites() const { return m_favorites; }
    TrayIcon &icon() const { return *m_icon; }

    static inline const QString toolTip = QStringLiteral("Olvarin");
    static inline const QString iconAsset = QStringLiteral(":/assets/icon/app_icon.png");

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
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_clicks;
};

// A tray over `icon` that copies through the vault's clipboard (cleared after 30 seconds).
std::shared_ptr<TrayService> makeTrayService(Ref &ref, std::unique_ptr<TrayIcon> icon);
std::shared_ptr<TrayService> makeSystemTrayService(Ref &ref);

inline const Provider<TrayService> trayServiceProvider{makeSystemTrayService};
