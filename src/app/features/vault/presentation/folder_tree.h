#pragma once

#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One node of a folder or collection tree. The hierarchy exists only in the names ("Work/Servers"
// is Servers inside Work), so a node may have no folder of its own.
struct FolderNode
{
    std::optional<QString> id;
    QString name;
    QString path;                          // trimmed segments joined with "/"; unique within a tree
    std::optional<QString> organizationId; // set on collection nodes with an id
    QList<FolderNode> children;
};

QList<FolderNode> buildFolderTree(const QList<VaultFolder> &folders);
QList<FolderNode> buildCollectionTree(const QList<VaultCollection> &collections);
// Adds the paths of the ancestors of the folder to expanded, so that its node is visible.
void expandAncestors(const std::optional<QString> &folderId, const QList<VaultFolder> &folders,
                     QSet<QString> &expanded);
