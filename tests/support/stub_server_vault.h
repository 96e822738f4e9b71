#pragma once

#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "features/server_vault/data/server_vault_writing.h"

#include <QtGlobal>

// A server vault that does nothing: every call finishes at once with an empty answer. It is all
// three parts at once and hands out itself for each. Test doubles derive from it and override
// the calls their test looks at.
class StubServerVault : public ServerVaultSyncing, public ServerVaultDecrypting, public ServerVaultWriting
{
public:
    StubServerVault() = default;
    // A copy would hand out the original's parts.
    Q_DISABLE_COPY_MOVE(StubServerVault)

    // What a provider override hands out: sharedPartsOf(stub).
    ServerVaultParts &parts() { return m_parts; }

    QCoro::Task<SyncResult> sync() override { co_return SyncResult{}; }
    QCoro::Task<QList<RefusedWrite>> refusedWrites() override { co_return QList<RefusedWrite>(); }
    QCoro::Task<void> keepRefusedAsNew(qint64) override { co_return; }
    QCoro::Task<void> discardRefused(qint64) override { co_return; }

    QCoro::Task<void> backgroundDecryptBatch(
        QStringList, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)>) override
    {
        co_return;
    }
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString) override { co_return std::nullopt; }
    void clearDecrypted() override {}

    QCoro::Task<VaultItem> createItem(VaultItem item) override { co_return item; }
    QCoro::Task<void> saveItem(VaultItem) override { co_return; }
    QCoro::Task<void> softDeleteItem(QString) override { co_return; }
    QCoro::Task<void> restoreItem(QString) override { co_return; }
    QCoro::Task<void> permanentDeleteItem(QString) override { co_return; }
    QCoro::Task<void> bulkSoftDelete(QStringList) override { co_return; }
    QCoro::Task<void> bulkPermanentDelete(QStringList) override { co_return; }
    QCoro::Task<VaultFolder> createFolder(QString name) override { co_return VaultFolder{name, name}; }
    QCoro::Task<void> renameFolder(QString, QString) override { co_return; }
    QCoro::Task<void> deleteFolder(QString) override { co_return; }
    QCoro::Task<void> deleteCollection(QString, QString) override { co_return; }
    QCoro::Task<void> uploadAttachment(QString, QByteArray, QString) override { co_return; }
    QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem, QString) override { co_return {}; }
    QCoro::Task<void> deleteAttachment(QString, QString) override { co_return; }

private:
    ServerVaultParts m_parts{*this, *this, *this};
};
