#pragma once

#include "features/tray/domain/tray_labels.h"
#include "features/vault/domain/vault_item.h"

#include <QList>
#include <QString>

// One entry of the tray menu as data, so that the menu can be built and checked without a
// system tray. An entry with an empty key is a separator.
struct TrayMenuEntry
{
    QString key;
    QString caption;
    bool enabled = true;
    QList<TrayMenuEntry> children;

    bool isSeparator() const { return key.isEmpty(); }
    static TrayMenuEntry separator() { return {}; }
    bool operator==(const TrayMenuEntry &) const = default;
};

namespace TrayMenu {

inline constexpr int kMaxFavorites = 8;

inline const QString kOpenKey = QStringLiteral("open");
inline const QString kLockKey = QStringLiteral("lock");
inline const QString kQuitKey = QStringLiteral("quit");
inline const QString kNoFavoritesKey = QStringLiteral("no_favorites");
inline const QString kItemPrefix = QStringLiteral("item_");
inline const QString kCopyUserPrefix = QStringLiteral("copy_user_");
inline const QString kCopyPassPrefix = QStringLiteral("copy_pass_");

// A login marked favourite and not in the trash.
bool isFavorite(const VaultItem &item);
// The favourites, the first eight in the given order.
QList<VaultItem> favorites(const QList<VaultItem> &items);

// The whole menu: open, then (unlocked only) the favourites with their copy entries and the
// lock entry, then quit.
QList<TrayMenuEntry> build(bool locked, const QList<VaultItem> &favorites, const TrayLabels &labels);

} // namespace TrayMenu
