#pragma once

#include "features/vault/domain/vault_shell_list.h"

#include <QList>
#include <QStringList>

#include <vector>

// The folder groups of a list of items as the search hits are shown: each item's group, the
// groups numbered in the order their first item comes. Worked out where the list is made, so
// that the screen does not read the folder of tens of thousands of hits while a key is typed.
struct FolderGroups
{
    static constexpr int kNoFolder = -1;

    VaultShellList shells;        // the list these groups belong to
    QStringList folderIds;        // of each group
    std::vector<qsizetype> sizes; // of each group
    std::vector<int> groupOf;     // of each item, or kNoFolder
    qsizetype noFolder = 0;       // items without folder
};
FolderGroups folderGroupsOf(const VaultShellList &shells);
