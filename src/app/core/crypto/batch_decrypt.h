#pragma once

// Bulk decryption of the server's item objects on a worker thread. Pure functions: they get
// copies of the keys and the items' JSON objects, share nothing, never throw for a value or an
// item, and return plain maps (texts, flags, integers, byte arrays, lists) in input order.
// An absent value is a null QVariant under its key.
//
// Per item the keys are the organisation's (bytes 0-31 and 32-63 of its key) when the item's
// "organizationId" is a text with a key in orgKeys, else the user keys. An item that carries a key
// of its own ("key") has every other value under that key, which those keys unwrap; when it does
// not unwrap to 64 bytes, none of its values can be read.

#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

using OrgKeyMap = QHash<QString, SecureBytes>;

// Per item: "name" (or "(unknown)"), "firstUri", "hasPassword", "hasUsername" (the encrypted
// texts are tested, not decrypted), "tags". An item that cannot be read gives
// {"name": "(error)", "firstUri": null, "hasPassword": false, "hasUsername": false}.
QList<QVariantMap> batchDecryptNames(const QList<QJsonObject> &items, const SecureBytes &encKey,
                                     const SecureBytes &macKey, const OrgKeyMap &orgKeys);

// Per item: "name", "notes", "tags", the "login"/"card"/"identity"/"sshKey" maps the item has,
// "fields" and "attachments". An item that cannot be read gives
// {"name": "(error)", "notes": null, "fields": [], "attachments": []}.
QList<QVariantMap> batchDecryptCiphers(const QList<QJsonObject> &items, const SecureBytes &encKey,
                                       const SecureBytes &macKey, const OrgKeyMap &orgKeys);

// One value as the workers decrypt it: absent for the empty text, an unparsable text, type 4,
// a missing or wrong MAC, an empty ciphertext, and a last plaintext byte outside 1..16 (only
// that byte decides the padding, since the MAC has already vouched for the bytes).
std::optional<QByteArray> batchDecryptToBytes(const QString &text, const SecureBytes &encKey,
                                              const SecureBytes &macKey);
