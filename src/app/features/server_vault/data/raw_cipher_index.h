#pragma once

#include "features/server_vault/data/cipher_item_decryption.h"
#include "features/server_vault/data/sync_response.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The last answer's items as received, each with what an update sends back of it beyond its
// record (CipherWriteExtras), found by id; a later duplicate id replaces an earlier one. The lists
// are shared with the answer, not copied: ten thousand copies of the records would be megabytes of
// fresh memory. Copies of an index share them too, so a worker can read the records an index holds.
class RawCipherIndex
{
public:
    RawCipherIndex() = default;
    // `listed`, when not empty, gives per item what the list's pass decrypted from that record.
    RawCipherIndex(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                   QList<std::optional<ListedTexts>> listed = {});

    bool contains(const QString &id) const { return m_positions.contains(id); }
    // Null when the answer has no item with this id; valid while this index is kept unchanged.
    const CipherItemRaw *item(const QString &id) const;
    // The item as an update reads it (CipherWriteExtras::storedItem); empty when the answer has no
    // item with this id.
    QJsonObject storedItem(const QString &id) const;

    // -1 when the answer has no item with this id.
    qsizetype position(const QString &id) const { return m_positions.value(id, -1); }
    const CipherItemRaw &at(qsizetype position) const { return m_items.at(position); }
    // Null when the list's pass did not decrypt this record.
    const ListedTexts *listed(qsizetype position) const
    {
        return position < m_listed.size() && m_listed.at(position) ? &*m_listed.at(position) : nullptr;
    }

private:
    QList<CipherItemRaw> m_items;
    QList<QByteArray> m_writeExtras;
    QList<std::optional<ListedTexts>> m_listed;
    QHash<QString, qsizetype> m_positions;
};
