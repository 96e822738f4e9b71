#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The items the user picked on the vault page: the one shown in the detail pane, and the ones
// ticked for a bulk action.
struct VaultSelection
{
    std::optional<QString> selectedItemId;
    QStringList bulkSelectedIds; // in selection order

    bool isMultiSelectMode() const { return !bulkSelectedIds.isEmpty(); }
    bool operator==(const VaultSelection &) const = default;
};
