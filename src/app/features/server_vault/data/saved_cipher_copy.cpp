#include "features/server_vault/data/saved_cipher_copy.h"

namespace {

QString camelKey(const QString &key)
{
    // "SSN" and the like are not top-level keys of an item.
    return key.isEmpty() ? key : key.front().toLower() + key.mid(1);
}

void overlay(QJsonObject &into, const QJsonObject &from)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it)
        into.insert(camelKey(it.key()), it.value());
}

} // namespace

QJsonObject savedCipherCopy(const QJsonObject &before, const QJsonObject &record, const QJsonObject &answer)
{
    QJsonObject copy;
    overlay(copy, before);
    overlay(copy, record);
    // A request field, not part of the item.
    copy.remove(QStringLiteral("lastKnownRevisionDate"));
    overlay(copy, answer);
    return copy;
}
