#pragma once

#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item_map.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct FolderStat
{
    QString name; // the folder's name, or its id when the folder is unknown
    int count = 0;
    bool operator==(const FolderStat &) const = default;
};

struct TagStat
{
    QString tag;
    int count = 0;
    bool operator==(const TagStat &) const = default;
};

// What the figures are counted from, taken from the vault in use. Copying one is cheap (the lists
// are shared, the decrypted items' table too) and nothing in it changes afterwards, so a worker
// thread can count while the vault moves on.
struct VaultStatisticsSnapshot
{
    QList<VaultItemShell> shells; // active and trashed, as the vault holds them
    QList<VaultFolder> folders;
    VaultItemMap fullItems;
    double decryptProgress = 0;
};

// Figures about the whole loaded vault. Those that need decrypted contents count only the items
// decrypted so far (see decryptProgress).
struct VaultStatistics
{
    int totalActive = 0;
    int totalTrash = 0;
    int favorites = 0;
    QList<QPair<CipherType, int>> byType; // in order of first occurrence
    QList<FolderStat> topFolders;         // at most 10
    int itemsWithoutFolder = 0;
    int folderCount = 0;
    int organizationCount = 0;
    int collectionCount = 0;
    int loginCount = 0;
    int loginsWithPassword = 0;
    int loginsWithUsername = 0;
    int loginsWithTotp = 0;
    int loginsWithUri = 0;
    int itemsWithNotes = 0;
    int itemsWithCustomFields = 0;
    int itemsWithAttachments = 0;
    int attachmentCount = 0;
    qint64 attachmentBytes = 0;
    int modified7d = 0;
    int modified30d = 0;
    int modified90d = 0;
    QList<TagStat> topTags; // at most 10
    int distinctTagCount = 0;
    double decryptProgress = 0;

    static VaultStatistics fromSnapshot(const VaultStatisticsSnapshot &snapshot, const QDateTime &now);
};
