#include "features/vault/presentation/vault_categories.h"

const QList<VaultCategory> &vaultCategories()
{
    static const QList<VaultCategory> list{
        {QStringLiteral("shield"), std::nullopt},         {QStringLiteral("key"), CipherType::login},
        {QStringLiteral("note"), CipherType::secureNote}, {QStringLiteral("card"), CipherType::card},
        {QStringLiteral("person"), CipherType::identity}, {QStringLiteral("terminal"), CipherType::sshKey}};
    return list;
}

QString vaultCategoryLabel(const AppLocalizations &l, std::optional<CipherType> type)
{
    if (!type)
        return l.vaultAll();
    switch (*type) {
    case CipherType::login: return l.vaultLogins();
    case CipherType::secureNote: return l.vaultNotes();
    case CipherType::card: return l.vaultCards();
    case CipherType::identity: return l.vaultIdentities();
    case CipherType::sshKey: return l.vaultSshKeys();
    }
    return {};
}
