#pragma once

#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/card_details.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/clearable.h"
#include "features/vault/domain/custom_field.h"
#include "features/vault/domain/identity_details.h"
#include "features/vault/domain/login_details.h"
#include "features/vault/domain/ssh_key_details.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One decrypted vault item. An empty id marks an item not yet created. The detail records are
// independent: readers take the one that matches the type.
struct VaultItem
{
    QString id;
    CipherType type = CipherType::Login;
    QString name;
    std::optional<QString> folderId;
    std::optional<QString> organizationId;
    QStringList collectionIds;
    QList<AttachmentItem> attachments;
    bool favorite = false;
    int reprompt = 0; // 1 asks for the master password; anything else does not
    std::optional<QString> notes;
    QList<CustomField> fields;
    QStringList tags;
    std::optional<LoginDetails> login;
    std::optional<CardDetails> card;
    std::optional<IdentityDetails> identity;
    std::optional<SshKeyDetails> sshKey;
    QDateTime revisionDate;
    std::optional<QDateTime> deletedDate; // set while in the trash

    bool needsReprompt() const { return reprompt == 1; }

    // Only folderId, notes and deletedDate can be cleared; an absent value for any other
    // argument keeps the old one, so detail records are never removed by a copy.
    struct Changes
    {
        std::optional<QString> name;
        Clearable<QString> folderId;
        Clearable<QString> notes;
        std::optional<bool> favorite;
        std::optional<int> reprompt;
        std::optional<QList<CustomField>> fields;
        std::optional<QStringList> tags;
        std::optional<LoginDetails> login;
        std::optional<CardDetails> card;
        std::optional<IdentityDetails> identity;
        std::optional<SshKeyDetails> sshKey;
        Clearable<QDateTime> deletedDate;
    };
    // id, type, organizationId, collectionIds, attachments and revisionDate are always kept.
    VaultItem copyWith(const Changes &c) const
    {
        VaultItem copy = *this;
        copy.name = keepOr(c.name, name);
        copy.folderId = c.folderId.applyTo(folderId);
        copy.notes = c.notes.applyTo(notes);
        copy.favorite = keepOr(c.favorite, favorite);
        copy.reprompt = keepOr(c.reprompt, reprompt);
        copy.fields = keepOr(c.fields, fields);
        copy.tags = keepOr(c.tags, tags);
        copy.login = keepOr(c.login, login);
        copy.card = keepOr(c.card, card);
        copy.identity = keepOr(c.identity, identity);
        copy.sshKey = keepOr(c.sshKey, sshKey);
        copy.deletedDate = c.deletedDate.applyTo(deletedDate);
        return copy;
    }

    bool operator==(const VaultItem &) const = default;
};
