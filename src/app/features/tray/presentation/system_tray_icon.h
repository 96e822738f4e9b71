#pragma once

#include "features/tray/data/tray_icon.h"
#include "features/tray/domain/tray_service.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray of the desktop session through QSystemTrayIcon; either mouse button opens the menu.
class SystemTrayIcon : public TrayIcon
{
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    bool isAvailable() const override;
    void show(const QIcon &icon, const QString &toolTip) override;
    void hide() override;
    void setMenu(const QList<TrayMenuEntry> &entries) override;

private:
    void fill(QMenu *menu, const QList<TrayMenuEntry> &entries);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

// The desktop session's tray, shown through this icon.
std::shared_ptr<TrayService> makeSystemTrayService(Ref &ref);
