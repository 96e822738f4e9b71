#pragma once

#include "features/standalone/data/standalone_vault_db.h"
#include "features/vault/domain/vault_item.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

// The loaded items followed by a page's items that are not among them.
struct StandaloneMergedPage
{
    QList<VaultItem> items;
    QStringList searchTexts; // one per item when `withTexts`
    bool withTexts = false;
};

// A page's items changed by writes after the page was read: the saved item, or none when deleted.
using StandalonePageEdits = QHash<QString, std::optional<VaultItem>>;

// Pure, so that it can run off the UI thread: the last pages of a large vault are as large as
// what is loaded. `loadedTexts` is null or one text per loaded item; the merge keeps texts only
// when both the loaded items and the page have them.
StandaloneMergedPage mergeStandalonePage(const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                                         const StandaloneItemPage &page, const StandalonePageEdits &edits);
