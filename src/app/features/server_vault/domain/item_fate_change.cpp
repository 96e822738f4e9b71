/*
 * Builds a function to be run later on a loaded state, which gives the shells and the decrypted
 * items the same fate.
 */
#include "features/server_vault/domain/item_fate_change.h"

#include <QDateTime>

ServerVaultChange itemFateChange(const QStringList &ids, ItemFate fate, const QDateTime &now)
{
    // Empty for Restored and Removed alike; the callbacks tell these two apart by `fate`.
    const std::optional<QDateTime> deleted = fate == ItemFate::Trashed ? std::optional(now) : std::nullopt;
    // Captured by value, since the references may be gone when this runs.
    return [ids, fate, deleted](const ServerVaultStateLoaded &state) {
        return state.withItemsChanged(
            QSet<QString>(ids.cbegin(), ids.cend()),
            [&](const VaultItemShell &s) {
                return fate == ItemFate::Removed ? std::nullopt : std::optional(s.copyWith({.deletedDate = deleted}));
            },
            [&](const VaultItem &i) {
                return fate == ItemFate::Removed ? std::nullopt : std::optional(i.copyWith({.deletedDate = deleted}));
            });
    };
}
