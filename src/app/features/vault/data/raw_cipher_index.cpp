/*
 * Finds a received item, or the JSON it came from, by id: a hash maps each id to a position that
 * is valid in both parallel lists.
 */
#include "features/vault/data/raw_cipher_index.h"

RawCipherIndex::RawCipherIndex(QList<CipherItemRaw> items, QList<QJsonObject> rawMaps,
                               QList<std::optional<ListedTexts>> listed)
    : m_items(std::move(items)), m_rawMaps(std::move(rawMaps)), m_listed(std::move(listed))
{
    m_positions.reserve(m_items.size());
    // insert() overwrites, so with the same id at positions 2 and 5 the look-ups give 5.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_positions.insert(m_items.at(i).id, i);
}

const CipherItemRaw *RawCipherIndex::item(const QString &id) const
{
    const auto position = m_positions.constFind(id);
    return position == m_positions.cend() ? nullptr : &m_items.at(*position);
}

QJsonObject RawCipherIndex::rawMap(const QString &id) const
{
    const auto position = m_positions.constFind(id);
    return position == m_positions.cend() ? QJsonObject() : m_rawMaps.value(*position);
}
