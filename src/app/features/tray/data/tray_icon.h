#pragma once

#include "features/tray/domain/tray_menu.h"

#include <QIcon>
#include <QObject>

// The menu-bar icon facility: an icon with a tooltip and a menu, reporting the key of the
// entry the user chose.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the desktop has a tray host to show the icon in.
    virtual bool isAvailable() const = 0;
    // Shows the icon; throws when the desktop has no tray to show it in.
    virtual void show(const QIcon &icon, const QString &toolTip) = 0;
    virtual void hide() = 0;
    // Replaces the whole menu.
    virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;

Q_SIGNALS:
    void entryChosen(const QString &key);
};
