#pragma once

#include "features/vault/data/sync_response.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The last answer's items as received, each with the JSON object the server sent for it, found by
// id; a later duplicate id replaces an earlier one. The lists are shared with the answer, not
// copied: ten thousand copies of the records would be megabytes of fresh memory.
class RawCipherIndex
{
public:
    RawCipherIndex() = default;
    RawCipherIndex(QList<CipherItemRaw> items, QList<QJsonObject> rawMaps);

    bool contains(const QString &id) const { return m_positions.contains(id); }
    // Null when the answer has no item with this id; valid while this index is kept unchanged.
    const CipherItemRaw *item(const QString &id) const;
    // Empty when the answer has no item with this id.
    QJsonObject rawMap(const QString &id) const;

private:
    QList<CipherItemRaw> m_items;
    QList<QJsonObject> m_rawMaps;
    QHash<QString, qsizetype> m_positions;
};
