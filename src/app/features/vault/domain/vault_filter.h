#pragma once

#include "features/vault/domain/cipher_type.h"

#include <QSet>
#include <QString>

#include <optional>

// Which items the vault page lists: a search, or the sidebar's choice of type, folder,
// collection and tags, or the trash.
struct VaultFilter
{
    QString searchQuery;
    std::optional<CipherType> typeFilter;
    std::optional<QString> selectedFolderId; // "" lists the items without folder
    std::optional<QString> selectedCollectionId;
    QSet<QString> selectedTags;
    bool showTrash = false;

    bool operator==(const VaultFilter &) const = default;
};
