/*
 * Turns vault items and captions into the tray menu as plain data. favorites() picks the items,
 * build() lays out the entries, and the id behind a copy key's prefix is what leads a click back
 * to its item.
 */
#include "features/tray/domain/tray_menu.h"

namespace TrayMenu {

bool isFavorite(const VaultItem &item)
{
    return item.favorite && !item.deletedDate && item.type == CipherType::Login;
}

QList<VaultItem> favorites(const QList<VaultItem> &items)
{
    QList<VaultItem> result;
    // Stops at the eighth match, so the rest of a large vault is not looked at.
    for (auto it = items.cbegin(); it != items.cend() && result.size() < kMaxFavorites; ++it) {
        if (isFavorite(*it))
            result.append(*it);
    }
    return result;
}

QList<TrayMenuEntry> build(bool locked, const QList<VaultItem> &favorites, const TrayLabels &labels)
{
    QList<TrayMenuEntry> menu{{kOpenKey, labels.open}, TrayMenuEntry::separator()};
    if (!locked) {
        for (const VaultItem &item : favorites) {
            // A missing login, username or password counts as empty, and an empty value gets no
            // copy entry.
            const QString username = item.login ? item.login->username.value_or(QString()) : QString();
            const QString password = item.login ? item.login->password.value_or(QString()) : QString();
            TrayMenuEntry entry{kItemPrefix + item.id, item.name};
            if (!username.isEmpty())
                entry.children.append({kCopyUserPrefix + item.id, labels.copyUsername});
            if (!password.isEmpty())
                entry.children.append({kCopyPassPrefix + item.id, labels.copyPassword});
            // An item with neither value is left out, as its submenu would be empty.
            if (!entry.children.isEmpty())
                menu.append(entry);
        }
        // Favourites without anything to copy still count: the hint is only for none at all.
        if (favorites.isEmpty())
            menu.append({kNoFavoritesKey, labels.noFavorites, false});
        menu.append(TrayMenuEntry::separator());
        menu.append({kLockKey, labels.lock});
    }
    menu.append(TrayMenuEntry::separator());
    menu.append({kQuitKey, labels.quit});
    return menu;
}

} // namespace TrayMenu
