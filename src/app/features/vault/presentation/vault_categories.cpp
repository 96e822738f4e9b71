#include "features/vault/presentation/vault_categories.h"

const QList<VaultCategory> &vaultCategories()
{
    static const QList<VaultCategory> list{
        {QStringLiteral("shield"), std::nullopt},         {QStringLiteral("key"), CipherType::Login},
        {QStringLiteral("note"), CipherType::SecureNote}, {QStringLiteral("card"), CipherType::Card},
        {QStringLiteral("person"), CipherType::Identity}, {QStringLiteral("terminal"), CipherType::SshKey}};
    return list;
}

QString vaultCategoryLabel(const AppLocalizations &l, std::optional<CipherType> type)
{
    if (!type)
        return l.vaultAll();
    switch (*type) {
    case CipherType::Login: return l.vaultLogins();
    case CipherType::SecureNote: return l.vaultNotes();
    case CipherType::Card: return l.vaultCards();
    case CipherType::Identity: return l.vaultIdentities();
    case CipherType::SshKey: return l.vaultSshKeys();
    }
    return {};
}
