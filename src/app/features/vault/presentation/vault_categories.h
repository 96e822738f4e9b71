#pragma once

#include "core/widgets/choice_dialog.h"
#include "features/vault/domain/cipher_type.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <optional>

// "All" followed by the five item types: the sidebar's categories and the narrow layout's
// bottom destinations, in this order.
struct VaultCategory
{
    QString icon;
    std::optional<CipherType> type;
};

const QList<VaultCategory> &vaultCategories();
QString vaultCategoryLabel(const AppLocalizations &l, std::optional<CipherType> type);

// One item's type, in the singular ("Card"), where the categories name many ("Cards").
QString vaultItemTypeLabel(const AppLocalizations &l, CipherType type);
// The rows of the new item's type picker, in the order of `types`: each type's icon and its
// singular name, since the picker makes one item.
QList<SmallDialogs::Choice> newItemTypeChoices(const AppLocalizations &l, const QList<CipherType> &types);
