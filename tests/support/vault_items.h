#pragma once

#include "features/server_vault/domain/server_vault_state.h"

#include <QDateTime>

// Small vault items and a loaded vault state holding them, for tests of what reads the vault.
// A shell named after its id, in the folder given.
inline VaultItemShell itemShell(const QString &id, const std::optional<QString> &folder = {})
{
    VaultItemShell s;
    s.id = id;
    s.name = id;
    s.folderId = folder;
    return s;
}

inline VaultItem loginItem(const QString &id, std::optional<QString> password,
                           std::optional<QString> username = std::nullopt, QStringList uris = {},
                           std::optional<QDateTime> expiresAt = std::nullopt)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Item ") + id;
    item.type = CipherType::Login;
    item.login = LoginDetails{std::move(username), std::move(password), std::nullopt, std::move(uris),
                              std::move(expiresAt)};
    return item;
}

inline VaultItem noteItem(const QString &id)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Note ") + id;
    item.type = CipherType::SecureNote;
    return item;
}

// Every item decrypted, in the given order.
inline ServerVaultStateLoaded loadedVault(const QList<VaultItem> &items)
{
    QList<VaultItemShell> shells;
    for (const VaultItem &item : items)
        shells.append(VaultItemShell::fromItem(item));
    return ServerVaultStateLoaded(shells, {}, {}, false, 0, nullptr).withFullItems(items);
}

// The ids of the items of a list of findings (anything with an `item`), in order.
template<typename Entries>
QStringList itemIds(const Entries &entries)
{
    QStringList ids;
    for (const auto &entry : entries)
        ids << entry.item.id;
    return ids;
}
