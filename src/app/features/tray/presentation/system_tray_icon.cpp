/*
 * Puts the tray's icon and menu on the desktop through Qt. A menu may be set before the icon is
 * shown or after: it is held in m_menu, and either show or setMenu attaches it. A click on an
 * entry goes out as entryChosen with that entry's key.
 */
#include "features/tray/presentation/system_tray_icon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon(QObject *parent) : TrayIcon(parent) {}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::show(const QIcon &icon, const QString &toolTip)
{
    if (!isAvailable())
        throw std::runtime_error("no system tray available");
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        // The context menu covers the right button; the left one opens the same menu.
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_menu)
                m_menu->popup(QCursor::pos());
        });
    }
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    m_icon->setContextMenu(m_menu.get());
    m_icon->show();
}

void SystemTrayIcon::hide()
{
    if (m_icon)
        m_icon->hide();
}

void SystemTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    auto menu = std::make_unique<QMenu>();
    // Keeps separators visible even when they stand first, last or next to each other.
    menu->setSeparatorsCollapsible(false);
    fill(menu.get(), entries);
    // The tray icon does not own its menu, so it is pointed at the new one before the old one is
    // given up.
    if (m_icon)
        m_icon->setContextMenu(menu.get());
    // The old menu may be the one on screen while this runs from its own click.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
}

void SystemTrayIcon::fill(QMenu *menu, const QList<TrayMenuEntry> &entries)
{
    for (const TrayMenuEntry &entry : entries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        // An entry with children becomes a submenu; its own key and enabled flag are not used.
        if (!entry.children.isEmpty()) {
            fill(menu->addMenu(entry.caption), entry.children);
            continue;
        }
        QAction *action = menu->addAction(entry.caption);
        action->setEnabled(entry.enabled);
        // Copied because the click comes long after the entries may be gone.
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT entryChosen(key); });
    }
}

std::shared_ptr<TrayService> makeSystemTrayService(Ref &ref)
{
    return makeTrayService(ref, std::make_unique<SystemTrayIcon>());
}
