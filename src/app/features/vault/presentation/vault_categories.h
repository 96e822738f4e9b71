#pragma once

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
