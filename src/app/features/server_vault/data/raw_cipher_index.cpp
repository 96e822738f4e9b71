/*
 * Finds a sync answer's record by id through a hash of positions into lists kept in step, so that
 * one position leads to both the record and its write extras.
 */
#include "features/server_vault/data/raw_cipher_index.h"

#include "features/server_vault/data/cipher_write_extras.h"

RawCipherIndex::RawCipherIndex(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                               QList<std::optional<ListedTexts>> listed)
    : m_items(std::move(items)), m_writeExtras(std::move(writeExtras)), m_listed(std::move(listed))
{
    // With ids a, b, a the hash ends as a at 2 and b at 1, while m_items still holds all three.
    m_positions.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_positions.insert(m_items.at(i).id, i);
}

const CipherItemRaw *RawCipherIndex::item(const QString &id) const
{
    const auto position = m_positions.constFind(id);
    return position == m_positions.cend() ? nullptr : &m_items.at(*position);
}

QJsonObject RawCipherIndex::storedItem(const QString &id) const
{
    const auto position = m_positions.constFind(id);
    if (position == m_positions.cend())
        return QJsonObject();
    return CipherWriteExtras::storedItem(m_items.at(*position), m_writeExtras.value(*position));
}
