#pragma once

// Bulk decryption of many items' values on one worker thread, with copies of the keys exported
// once per operation. Synchronous, on block primitives, one key choice per item; nothing here
// fails for a value: what does not decrypt is absent.
//
// Per item the keys are the organisation's (bytes 0-31 and 32-63 of its key) when the item has
// an organisation id with a key in orgKeys, else the user keys. An item that carries a key of its
// own has every other value under that key, which those keys unwrap; when it does not unwrap to
// 64 bytes, none of its values can be read.

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

class CbcHmacDecryptor;
struct DecryptScratch;

using OrgKeyMap = QHash<QString, SecureBytes>;

// One run's keys: the user pair and one pair per organisation met, each scheduled once, and the
// key of the item at hand. Holds references to the keys it is given; one thread at a time.
class BatchDecryptor
{
public:
    BatchDecryptor(const SecureBytes &encKey, const SecureBytes &macKey, const OrgKeyMap &orgKeys);
    ~BatchDecryptor();
    BatchDecryptor(const BatchDecryptor &) = delete;
    BatchDecryptor &operator=(const BatchDecryptor &) = delete;

    // The values that follow are those of an item with this owner and own key. Cipher strings
    // come as the UTF-8 bytes of their text.
    void beginItem(const std::optional<QString> &organizationId, const std::optional<QByteArray> &itemKey);

    std::optional<QString> text(const std::optional<QByteArray> &cipher);
    std::optional<QByteArray> bytes(const std::optional<QByteArray> &cipher);

private:
    CbcHmacDecryptor &ownerKeys(const std::optional<QString> &organizationId);
    std::optional<QByteArrayView> plain(const std::optional<QByteArray> &cipher);

    const SecureBytes &m_encKey;
    const SecureBytes &m_macKey;
    const OrgKeyMap &m_orgKeys;
    std::unique_ptr<DecryptScratch> m_scratch;
    std::unique_ptr<CbcHmacDecryptor> m_user;
    std::unordered_map<QString, std::unique_ptr<CbcHmacDecryptor>> m_orgDecryptors;
    std::unique_ptr<CbcHmacDecryptor> m_itemKeys;
    CbcHmacDecryptor *m_current = nullptr; // null: the item's values cannot be read
};

// One value as the workers decrypt it: absent for the empty text, an unparsable text, type 4,
// a missing or wrong MAC, an empty ciphertext, and a last plaintext byte outside 1..16 (only
// that byte decides the padding, since the MAC has already vouched for the bytes).
std::optional<QByteArray> batchDecryptToBytes(const QString &text, const SecureBytes &encKey,
                                              const SecureBytes &macKey);
