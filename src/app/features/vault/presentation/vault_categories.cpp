/*
 * Holds the fixed table of vault categories and turns an item type into a label or a picker row.
 * The table ties each icon to its type, and both label functions take their wording from the
 * localizations passed in. newItemTypeChoices joins the two: the icon from the table, the name
 * from vaultItemTypeLabel.
 */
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
    // Reached only by a value outside the five cases; the label is then an empty string.
    return {};
}

QString vaultItemTypeLabel(const AppLocalizations &l, CipherType type)
{
    switch (type) {
    case CipherType::Login: return l.vaultItemTypeLogin();
    case CipherType::SecureNote: return l.vaultItemTypeNote();
    case CipherType::Card: return l.vaultItemTypeCard();
    case CipherType::Identity: return l.vaultItemTypeIdentity();
    case CipherType::SshKey: return l.vaultItemTypeSshKey();
    }
    return {};
}

QList<SmallDialogs::Choice> newItemTypeChoices(const AppLocalizations &l, const QList<CipherType> &types)
{
    QList<SmallDialogs::Choice> choices;
    for (const CipherType type : types) {
        for (const VaultCategory &category : vaultCategories()) {
            // The first category has no type, and an empty optional never equals a value, so it
            // gives no row. With types {Card, Login} the rows are card, then key.
            if (category.type == type)
                choices.append({category.icon, vaultItemTypeLabel(l, type)});
        }
    }
    return choices;
}
