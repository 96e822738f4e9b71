#pragma once

#include "features/local_vault/data/local_vault_db.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

// The loaded items followed by a page's items that are not among them.
struct LocalMergedPage
{
    QList<VaultItem> items;
    QStringList searchTexts; // one per item when `withTexts`
    bool withTexts = false;
    QList<VaultItemShell> shells; // one per item
};

// A page's items changed by writes after the page was read: the saved item, or none when deleted.
using LocalPageEdits = QHash<QString, std::optional<VaultItem>>;

// Pure, so that it can run off the UI thread: the last pages of a large vault are as large as
// what is loaded. `loadedTexts` is null or one text per loaded item; the merge keeps texts only
// when both the loaded items and the page have them. `loadedShells` is null or one shell per
// loaded item; the shells are made for those it lacks.
LocalMergedPage mergeLocalPage(const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                               const QList<VaultItemShell> *loadedShells, const LocalItemPage &page,
                               const LocalPageEdits &edits);

// The items written in bulk in front of the loaded ones, with their search texts and shells.
struct LocalWrittenList
{
    QList<VaultItem> items;
    std::optional<QStringList> searchTexts; // when the loaded items' texts were given
    QList<VaultItemShell> shells;
};

// Pure, so that it can run off the UI thread: after a large import the list is as large as the
// vault. `written` and `writtenTexts` are oldest first and go in front newest first, as single
// saves put each new item; `loadedTexts` and `loadedShells` are null or one per loaded item.
LocalWrittenList joinWrittenItems(const QList<VaultItem> &written, const QStringList &writtenTexts,
                                  const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                                  const QList<VaultItemShell> *loadedShells);
