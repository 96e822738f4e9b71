/*
 * Turns an item into a comparable text by joining a type letter, the name and the distinguishing
 * values with bars.
 */
#include "features/import/domain/vault_import_dedup.h"

namespace {

QString valueOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

} // namespace

// A login named Mail with user ann and no URI gives "l|Mail|ann|": a missing value becomes empty
// text while its bar stays. The leading letter keeps a card and a note of the same name apart.
QString vaultImportDedupKey(const VaultItem &item)
{
    const QChar bar = u'|';
    switch (item.type) {
    case CipherType::Login: {
        const QString username = item.login ? valueOf(item.login->username) : QString();
        const QString uri = item.login && !item.login->uris.isEmpty() ? item.login->uris.first() : QString();
        return QStringLiteral("l|") + item.name + bar + username + bar + uri;
    }
    case CipherType::SecureNote: return QStringLiteral("n|") + item.name + bar;
    case CipherType::Card:
        return QStringLiteral("c|") + item.name + bar + (item.card ? valueOf(item.card->number) : QString());
    case CipherType::Identity:
        return QStringLiteral("i|") + item.name + bar + (item.identity ? valueOf(item.identity->email) : QString());
    case CipherType::SshKey:
        return QStringLiteral("s|") + item.name + bar
               + (item.sshKey ? valueOf(item.sshKey->keyFingerprint) : QString());
    }
    return QString();
}
