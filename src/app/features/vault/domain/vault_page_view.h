#pragma once

#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/domain/refused_write.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_selection.h"
#include "features/vault/domain/vault_shell_counts.h"
#include "features/vault/domain/vault_shell_list.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// What the vault page shows of the vault state: one immutable snapshot per published state.
struct VaultPageView
{
    enum class Status { NoValue, Initial, Loading, Loaded, Error };

    Status status = Status::NoValue;
    std::exception_ptr error;
    // What the vault holds; contents.fullItems are the items decrypted so far (a backend that
    // knows their ids alone puts empty items under them).
    VaultContents contents;
    // What the filter lets through, already sorted, as a view of contents.shells; and of these,
    // when the search worked them out already, the folder groups (otherwise made when needed).
    VaultShellList filteredShells;
    std::shared_ptr<const FolderGroups> filteredGroups;
    QStringList allTags;
    // Of contents.shells, when the backend has them counted already; otherwise counted when asked.
    std::shared_ptr<const VaultShellCounts> shellCounts;
    VaultFilter filter;
    VaultSelection selection;
    bool isOffline = false;
    std::exception_ptr offlineReason; // why the server was out of reach, while offline
    QStringList syncNotices;          // codes
    std::exception_ptr syncFailure;   // of the last sync, when the vault shown is from an earlier one
    int pendingWriteCount = 0;
    QList<RefusedWrite> refusedWrites;
    // The folders of the active profile, when one is active.
    std::optional<QStringList> activeProfileFolderIds;
    // For a vault read in pages: more pages wait, or one is on its way.
    bool hasMore = false;
    bool isLoadingMore = false;

    bool isLoaded() const { return status == Status::Loaded; }
    bool isMultiSelectMode() const { return selection.isMultiSelectMode(); }
    bool isDecrypted(const QString &id) const { return contents.fullItems.contains(id); }
    int decryptedCount() const { return int(contents.fullItems.size()); }
    bool isDecryptingSelected() const { return selection.selectedItemId && !isDecrypted(*selection.selectedItemId); }
    // Of the selected item once decrypted; the folder highlight needs it.
    std::optional<QString> selectedItemFolderId() const
    {
        if (!selection.selectedItemId)
            return std::nullopt;
        const auto it = contents.fullItems.constFind(*selection.selectedItemId);
        return it == contents.fullItems.cend() ? std::nullopt : it->folderId;
    }
    const VaultItemShell *shell(const QString &id) const
    {
        for (const VaultItemShell &s : contents.shells) {
            if (s.id == id)
                return &s;
        }
        return nullptr;
    }
    int countByType(CipherType type) const
    {
        return shellCounts ? shellCounts->active(type) : VaultShellCounts::of(contents.shells).active(type);
    }
    int trashedCount() const
    {
        return shellCounts ? shellCounts->trashed : VaultShellCounts::of(contents.shells).trashed;
    }
};
