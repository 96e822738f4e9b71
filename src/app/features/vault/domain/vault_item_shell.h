/*
 * Derives a flat summary from a decrypted item, so that reading the list needs no detail records.
 * fromItem builds it whole; copyWith then changes just the favorite flag and the trash date. After
 * any other edit, such as a new name, the shell has to be built again from the item.
 */
#pragma once

#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/clearable.h"
#include "features/vault/domain/vault_item.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The list-level view of an item: what lists, filters, counts and the tray need, no secrets.
struct VaultItemShell
{
    QString id;
    CipherType type = CipherType::Login;
    QString name;
    std::optional<QString> folderId;
    std::optional<QString> organizationId;
    QStringList collectionIds;
    bool favorite = false;
    int reprompt = 0;
    QDateTime revisionDate;
    std::optional<QDateTime> deletedDate;
    std::optional<QString> firstUri;
    bool hasPassword = false;
    bool hasUsername = false;
    QStringList tags;

    struct Changes
    {
        std::optional<bool> favorite;
        Clearable<QDateTime> deletedDate;
    };
    VaultItemShell copyWith(const Changes &c) const
    {
        VaultItemShell copy = *this;
        copy.favorite = keepOr(c.favorite, favorite);
        copy.deletedDate = c.deletedDate.applyTo(deletedDate);
        return copy;
    }

    static VaultItemShell fromItem(const VaultItem &item)
    {
        const auto nonEmpty = [](const std::optional<QString> &s) { return s && !s->isEmpty(); };
        // Filled by position: these values must stay in the order the fields are declared. The
        // fields after deletedDate keep their defaults until set below.
        VaultItemShell shell{
            item.id,       item.type,     item.name,         item.folderId,   item.organizationId, item.collectionIds,
            item.favorite, item.reprompt, item.revisionDate, item.deletedDate};
        if (item.login) {
            if (!item.login->uris.isEmpty())
                shell.firstUri = item.login->uris.first();
            // Only the presence is kept, never the password itself; an absent one and an empty one
            // both give false.
            shell.hasPassword = nonEmpty(item.login->password);
            shell.hasUsername = nonEmpty(item.login->username);
        }
        shell.tags = item.tags;
        return shell;
    }

    bool operator==(const VaultItemShell &) const = default;
};
