#pragma once

#include "features/server_vault/data/heap_optional.h"
#include "features/vault/domain/item_details_schema.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The server's encrypted vault records, read from the sync answer (and from an item creation's
// answer and the cached copy). Every encrypted value stays a cipher string as sent; nothing here
// decrypts. Each record is read under camelCase and PascalCase keys in its own order.

// An item's cipher string as the answer carries it: its UTF-8 bytes, ASCII for any that opens. A
// vault holds hundreds of thousands; as bytes each is half a UTF-16 text's memory, is taken from
// the answer's text without a conversion and goes to the decryption as it is.
using CipherText = QByteArray;

struct UriRaw
{
    std::optional<CipherText> uri;
    static UriRaw fromJson(const QJsonObject &json);
    bool operator==(const UriRaw &) const = default;
};

// The login's texts as cipher strings, its addresses with their match rules and its expiry date
// as plain ISO-8601 text.
struct LoginDataRaw : LoginRecord<std::optional<QList<UriRaw>>, std::optional<QString>, CipherText>
{
    static LoginDataRaw fromJson(const QJsonObject &json);
    bool operator==(const LoginDataRaw &) const = default;
};

struct FieldRaw
{
    std::optional<CipherText> name;
    std::optional<CipherText> value; // plain for a linked field
    std::optional<int> type;
    std::optional<int> linkedId;
    static FieldRaw fromJson(const QJsonObject &json);
    bool operator==(const FieldRaw &) const = default;
};

struct AttachmentRaw
{
    QString id;
    CipherText fileName;
    qint64 size = 0;
    QString sizeName;
    QString url;
    std::optional<CipherText> key;
    static AttachmentRaw fromJson(const QJsonObject &json);
    bool operator==(const AttachmentRaw &) const = default;
};

using CardRaw = CardRecord<CipherText>;
using IdentityRaw = IdentityRecord<CipherText>;
using SshKeyRaw = SshKeyRecord<CipherText>;

struct CipherItemRaw
{
    QString id;
    int type = 0;
    CipherText name;
    std::optional<QString> organizationId;
    std::optional<QString> folderId;
    QStringList collectionIds;
    QList<AttachmentRaw> attachments;
    std::optional<CipherText> notes;
    // Kept on the heap: a vault holds thousands of records, most with one of these parts at most.
    HeapOptional<LoginDataRaw> login;
    // The details records of the decrypted items' shape, holding cipher strings.
    HeapOptional<CardRaw> card;
    HeapOptional<IdentityRaw> identity;
    HeapOptional<SshKeyRaw> sshKey;
    std::optional<QList<FieldRaw>> fields; // absent, not empty, when the server sends none
    QStringList tags;
    bool favorite = false;
    int reprompt = 0;
    QString revisionDate;
    std::optional<QString> deletedDate;
    // The item's own 64-byte key under the user or organisation key; when present, every other
    // value of the item is encrypted under it.
    std::optional<CipherText> key;
    static CipherItemRaw fromJson(const QJsonObject &json);
    bool operator==(const CipherItemRaw &) const = default;
};

struct CollectionRaw
{
    QString id;
    QString name;
    QString organizationId;
    static CollectionRaw fromJson(const QJsonObject &json);
    bool operator==(const CollectionRaw &) const = default;
};

struct FolderRaw
{
    QString id;
    QString name;
    QString revisionDate;
    static FolderRaw fromJson(const QJsonObject &json);
    bool operator==(const FolderRaw &) const = default;
};

struct OrgMembershipRaw
{
    QString id;
    std::optional<QString> key; // type-4 cipher string
    static OrgMembershipRaw fromJson(const QJsonObject &json);
    bool operator==(const OrgMembershipRaw &) const = default;
};

struct ProfileRaw
{
    std::optional<QString> key;        // the user key under the master key
    std::optional<QString> privateKey; // the RSA key under the user key
    QList<OrgMembershipRaw> organizations;
    static ProfileRaw fromJson(const QJsonObject &json);
    bool operator==(const ProfileRaw &) const = default;
};

struct SyncResponse
{
    // Which lists the answer carried. A missing list reads as an empty one, yet it tells nothing
    // of what the server holds: nothing is settled by the absence of its objects.
    struct Lists
    {
        bool folders = false;
        bool collections = false;
        bool ciphers = false;
        bool operator==(const Lists &) const = default;
    };

    ProfileRaw profile;
    QList<FolderRaw> folders;
    QList<CollectionRaw> collections;
    QList<CipherItemRaw> ciphers;
    Lists present;
    static SyncResponse fromJson(const QJsonObject &json);
    // The same, also giving the cipher objects that `ciphers` was read from, in the same order.
    static SyncResponse fromJson(const QJsonObject &json, QList<QJsonObject> &cipherObjects);
    bool operator==(const SyncResponse &) const = default;
};
