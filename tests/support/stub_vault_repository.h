/*
 * Gives each call the smallest body that completes. The coroutines return without suspending, so
 * awaiting one needs no event loop. Nothing is remembered between calls: an item passed to
 * createItem() is not found by decryptFull().
 */
#pragma once

#include "features/server_vault/data/vault_repository.h"

// A vault repository that does nothing: every call finishes at once with an empty answer.
// Test doubles derive from it and override the calls their test looks at.
class StubVaultRepository : public VaultRepository
{
public:
    QCoro::Task<SyncResult> sync() override { co_return SyncResult{}; }
    // The callback is never called, so a test that waits for decrypted items has to override this.
    QCoro::Task<void> backgroundDecryptBatch(
        QStringList, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)>) override
    {
        // Makes the function a coroutine; without it, no task would be returned.
        co_return;
    }
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString) override { co_return std::nullopt; }
    void clearDecrypted() override {}
    // Hands the item back as it came, with no new id given to it.
    QCoro::Task<VaultItem> createItem(VaultItem item) override { co_return item; }
    QCoro::Task<void> saveItem(VaultItem) override { co_return; }
    QCoro::Task<void> softDeleteItem(QString) override { co_return; }
    QCoro::Task<void> restoreItem(QString) override { co_return; }
    QCoro::Task<void> permanentDeleteItem(QString) override { co_return; }
    QCoro::Task<void> bulkSoftDelete(QStringList) override { co_return; }
    QCoro::Task<void> bulkPermanentDelete(QStringList) override { co_return; }
    // The name fills both fields: "Work" gives VaultFolder{"Work", "Work"}, so two folders of one
    // name cannot be told apart.
    QCoro::Task<VaultFolder> createFolder(QString name) override { co_return VaultFolder{name, name}; }
    QCoro::Task<void> renameFolder(QString, QString) override { co_return; }
    QCoro::Task<void> deleteFolder(QString) override { co_return; }
    QCoro::Task<void> deleteCollection(QString, QString) override { co_return; }
    QCoro::Task<void> uploadAttachment(QString, QByteArray, QString) override { co_return; }
    QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem, QString) override { co_return {}; }
    QCoro::Task<void> deleteAttachment(QString, QString) override { co_return; }
};
