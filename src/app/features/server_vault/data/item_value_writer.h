#pragma once

#include "core/ordered_json.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoroTask>

#include <optional>

class VaultCryptoService;

// Encrypts the values of one item for the server, under the key the item's values live under:
// its own key when the stored item carries one, else the organisation's or the user's key.
//
// Other clients keep more in an item than this application edits, and a server replaces the
// stored item with what it receives. So a value the user did not change goes back exactly as the
// server sent it: same cipher string, an encrypted empty text stays one rather than turning null.
// "Not changed" is judged as the editor shows a stored value: trimmed, and absent when empty.
class ItemValueWriter
{
public:
    // `stored` is the item's JSON object as the last sync listed it, empty for a new item.
    // Throws CodedException "item_key_missing" when the stored item's own key cannot be read.
    ItemValueWriter(VaultCryptoService &crypto, std::optional<QString> organizationId, QJsonObject stored);

    // The stored item's own key as received, absent when it has none.
    std::optional<QString> storedItemKey() const { return m_storedItemKey; }

    // Null for an absent value; the stored cipher string when `now` is what it holds; else
    // `now` encrypted.
    QCoro::Task<OrderedJson> text(std::optional<QString> now, QJsonValue stored);
    QCoro::Task<QString> encrypt(QString plain);
    // Raw bytes, such as an attachment's file key.
    QCoro::Task<QString> encryptBytes(QByteArray plain);
    // What a stored cipher string holds; absent when it does not decrypt.
    QCoro::Task<std::optional<QString>> decrypt(QString stored);

    static bool unchanged(const std::optional<QString> &now, const std::optional<QString> &stored);

private:
    VaultCryptoService &m_crypto;
    std::optional<QString> m_organizationId;
    std::optional<QString> m_storedItemKey;
    std::optional<SecureBytes> m_itemKey;
};
