/*
 * Groups items by folder in one pass, using a hash from folder id to group number, so that each
 * item costs one lookup.
 */
#include "features/vault/domain/folder_groups.h"

#include <QHash>

FolderGroups folderGroupsOf(const VaultShellList &shells)
{
    FolderGroups g;
    g.shells = shells;
    g.groupOf.resize(size_t(shells.size()));
    QHash<QString, int> groupOfId;
    for (qsizetype i = 0; i < shells.size(); ++i) {
        const std::optional<QString> &folderId = shells.at(i).folderId;
        if (!folderId || folderId->isEmpty()) {
            g.groupOf[size_t(i)] = FolderGroups::kNoFolder;
            ++g.noFolder;
            continue;
        }
        auto it = groupOfId.constFind(*folderId);
        if (it == groupOfId.cend()) {
            it = groupOfId.insert(*folderId, int(g.folderIds.size()));
            g.folderIds.append(*folderId);
            g.sizes.push_back(0);
        }
        // Items in folders A, none, B, A give groupOf 0, -1, 1, 0, sizes 2, 1 and noFolder 1.
        g.groupOf[size_t(i)] = *it;
        ++g.sizes[size_t(*it)];
    }
    return g;
}
