#pragma once

#include "features/tray/data/tray_icon.h"

#include <stdexcept>

// A tray that keeps what it was given, so that a test can read the menu and choose entries.
class FakeTrayIcon : public TrayIcon
{
public:
    explicit FakeTrayIcon(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    void show(const QIcon &icon, const QString &toolTip) override
    {
        if (!isAvailable())
            throw std::runtime_error("no system tray available");
        this->icon = icon;
        this->toolTip = toolTip;
        visible = true;
        ++showCount;
    }
    void hide() override { visible = false; }
    void setMenu(const QList<TrayMenuEntry> &entries) override
    {
        menu = entries;
        ++menuCount;
    }

    void choose(const QString &key) { Q_EMIT entryChosen(key); }

    // The keys of the top level in order, "-" for a separator.
    QStringList keys() const
    {
        QStringList result;
        for (const TrayMenuEntry &entry : menu)
            result << (entry.isSeparator() ? QStringLiteral("-") : entry.key);
        return result;
    }

    QIcon icon;
    QString toolTip;
    bool visible = false;
    int showCount = 0;
    int menuCount = 0;
    QList<TrayMenuEntry> menu;

private:
    bool m_available;
};
