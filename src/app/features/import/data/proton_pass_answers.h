#pragma once

// Reading the Proton Pass API's answers and turning its items into vault items. Pure functions
// over outside input: a field of another type fails with JsonTypeError naming it.

#include "features/import/data/proton_item_content.h"
#include "features/vault/domain/vault_item.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The bytes of a base64 text field: line feeds removed, padded with "=" to whole groups.
// FormatError "Invalid base64 in <what>" for anything else.
QByteArray protonBase64Field(const QString &text, const char *what);

// POST /auth/info: "Modulus", "ServerEphemeral", "Salt" (base64) and "SRPSession" must be texts;
// "Version" an integer when present.
struct ProtonSrpChallenge
{
    QByteArray modulus;
    QByteArray serverEphemeral;
    QByteArray salt;
    QString session;
};
ProtonSrpChallenge protonSrpChallenge(const QJsonObject &answer);

// POST /auth: the tokens and the server's SRP proof (base64), each when sent.
struct ProtonAuthAnswer
{
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QByteArray> serverProof;
};
ProtonAuthAnswer protonAuthAnswer(const QJsonObject &answer);

// From GET /core/v4/keys and /core/v4/keys/salts: the primary key ("Primary" 1, else the first)
// and the salt of the same "ID" (else the first salt). Nothing when a list is empty or the key's
// "ID" or "PrivateKey", or the salt's "KeySalt", is missing or empty.
struct ProtonUserKey
{
    QString privateKey; // armored
    QString keySalt;
};
std::optional<ProtonUserKey> protonUserKey(const QJsonObject &keysAnswer, const QJsonObject &saltsAnswer);

// GET /pass/v1/share: every "ShareID" in order; a share without one fails (JsonTypeError).
QStringList protonShareIds(const QJsonObject &answer);

// GET /pass/v1/share/{id}/keys: each entry with a "Key" text, its rotation ("KeyRotation",
// absent = 0) and the decoded message bytes. An entry whose key is not base64 is left out.
struct ProtonShareKeyEntry
{
    int rotation = 0;
    QByteArray message;
};
QList<ProtonShareKeyEntry> protonShareKeyEntries(const QJsonObject &answer);

// AES-256-GCM of an item's data: a 12-byte nonce, the ciphertext and a 16-byte tag, no
// associated data. Nothing for fewer than 28 bytes, a key that is not 32 bytes, or a tag that
// does not verify.
std::optional<SecureBytes> decryptItemData(QByteArrayView data, const SecureBytes &key);

// The items of one share. An item without "Data" is left out. An item whose data cannot be
// decrypted or decoded is counted as unreadable; it is still imported from its plain fields
// when they hold something, and left out otherwise, so that no empty login is made of it.
struct ProtonItemsResult
{
    QList<VaultItem> items;
    int unreadable = 0;
};
ProtonItemsResult protonVaultItems(const QJsonArray &items, const QMap<int, SecureBytes> &vaultKeys,
                                   const QDateTime &now);

VaultItem protonContentToVaultItem(const QString &itemId, const ProtonItemContent &content, const QDateTime &now);
// The item from its plain fields ("ItemID"/"ID", "Name"/"Title", "Username", "Password", "URL",
// "Note"); nothing when none of them holds a text besides the id.
std::optional<VaultItem> protonPlainItem(const QJsonObject &item, const QDateTime &now);
