/*
 * Encrypts and decrypts the values of a single item, with the key settled once at construction. A
 * key of the item's own comes first, then the organisation's, then the user's, and both directions
 * follow that same order so that what is written can be read back. Writing a field first decrypts
 * the stored value and encrypts anew only when the two differ.
 */
#include "features/server_vault/data/item_value_writer.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/json_fields.h"

ItemValueWriter::ItemValueWriter(VaultCryptoService &crypto, std::optional<QString> organizationId, QJsonObject stored)
    : m_crypto(crypto), m_organizationId(std::move(organizationId))
{
    // The camelCase spelling is tried first. A key that is absent, null or not a string means the
    // item has none of its own.
    const QJsonValue key = JsonFields(stored, false).value("key");
    if (!key.isString())
        return;
    m_storedItemKey = key.toString();
    m_itemKey = m_crypto.decryptItemKey(*m_storedItemKey, m_organizationId);
    // Writing under another key would leave the item's other values unreadable.
    if (!m_itemKey)
        throw CodedException(QStringLiteral("item_key_missing"));
}

bool ItemValueWriter::unchanged(const std::optional<QString> &now, const std::optional<QString> &stored)
{
    if (now == stored)
        return true;
    // Stored " bob " is shown as "bob", so either text counts as unchanged. Stored blanks match
    // only an absent value, not an empty text.
    const QString shown = stored.value_or(QString()).trimmed();
    return shown.isEmpty() ? !now.has_value() : now == shown;
}

QCoro::Task<std::optional<QString>> ItemValueWriter::decrypt(QString stored)
{
    if (m_itemKey) {
        QCoro::Task<std::optional<QString>> decrypting = m_crypto.decryptWithItemKey(stored, m_itemKey);
        co_return co_await decrypting;
    }
    if (m_organizationId) {
        QCoro::Task<std::optional<QString>> decrypting = m_crypto.decryptWithOrgKey(stored, *m_organizationId);
        co_return co_await decrypting;
    }
    QCoro::Task<std::optional<QString>> decrypting = m_crypto.decryptString(stored);
    co_return co_await decrypting;
}

QCoro::Task<QString> ItemValueWriter::encrypt(QString plain)
{
    // A text is encrypted as its UTF-8 bytes, under whichever key.
    QCoro::Task<QString> encrypting = encryptBytes(plain.toUtf8());
    co_return co_await encrypting;
}

QCoro::Task<QString> ItemValueWriter::encryptBytes(QByteArray plain)
{
    if (m_itemKey) {
        QCoro::Task<QString> encrypting = m_crypto.encryptWithItemKey(plain, *m_itemKey);
        co_return co_await encrypting;
    }
    if (m_organizationId) {
        // Takes raw bytes, so it serves texts already turned into UTF-8 as well as file keys.
        QCoro::Task<QString> encrypting = m_crypto.encryptAttachmentKeyWithOrgKey(plain, *m_organizationId);
        co_return co_await encrypting;
    }
    QCoro::Task<QString> encrypting = m_crypto.encryptAttachmentKey(plain);
    co_return co_await encrypting;
}

QCoro::Task<OrderedJson> ItemValueWriter::text(std::optional<QString> now, QJsonValue stored)
{
    if (stored.isString()) {
        QCoro::Task<std::optional<QString>> decrypting = decrypt(stored.toString());
        const std::optional<QString> held = co_await decrypting;
        // A stored value that does not decrypt is held as absent; with nothing entered the two
        // match, and the cipher string goes back instead of being wiped.
        if (unchanged(now, held))
            co_return OrderedJson(stored.toString());
    }
    // Reached without a value only when nothing was stored as a string or a visible text was
    // cleared; both are written as null.
    if (!now)
        co_return OrderedJson();
    QCoro::Task<QString> encrypting = encrypt(*now);
    const QString encrypted = co_await encrypting;
    co_return OrderedJson(encrypted);
}
