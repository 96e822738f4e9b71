#pragma once

#include "features/server_vault/data/raw_cipher_index.h"
#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/sync_response.h"
#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class VaultCryptoService;
class WorkerRunner;

// The server mode's decryption: folders, collections, the list-level shells of a sync and full
// items, with caches keyed by id and revision date, so that an unchanged vault is not decrypted
// again. It also keeps the last answer's records, which the writes start from. A lock or sign-out
// empties the caches (clearDecrypted). UI thread only, except the bodies of the worker runs, which
// get copies of keys and records.
class VaultDecryptor : public ServerVaultDecrypting
{
public:
    // `answerWorkers` reads each sync answer's names; `workers` runs the chunks of the background
    // decryption.
    VaultDecryptor(VaultCryptoService &crypto, WorkerRunner &workers, WorkerRunner &answerWorkers);

    static constexpr int kDecryptChunkSize = 50;
    // Chunks of the background decryption decrypted together in one worker run.
    static constexpr int kChunksPerRun = 20;
    // From this many items on, the caches of the last answer are freed on a worker.
    static constexpr qsizetype kFreeOnWorkerFrom = 2000;

    // An answer's lists, each against its cache; entries no longer listed leave the caches.
    QCoro::Task<QList<VaultFolder>> decryptFolders(QList<FolderRaw> folders);
    QCoro::Task<QList<VaultCollection>> decryptCollections(QList<CollectionRaw> collections);
    // The shells in the answer's order, and the records kept as the last answer's, with what an
    // update needs beside them (`writeExtras`, parallel to `items`). With `beforeStoring`, the
    // names are decrypted first and the caches change only once it has completed; its failure
    // ends the run with the caches as they were. Fails with "Vault locked" when the session ends.
    QCoro::Task<QList<VaultItemShell>> decryptShells(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                                                     QCoro::Task<void> *beforeStoring = nullptr);

    QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids,
        std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) override;
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override;
    void clearDecrypted() override;
    // One record, uncached; none when it cannot be decrypted.
    QCoro::Task<std::optional<VaultItem>> decryptCipher(CipherItemRaw raw);

    // Counts clearDecrypted calls: work that began under another count belongs to an ended
    // session and must neither cache nor report what it decrypted.
    quint64 session() const { return m_session; }

    // The last answer's records, and the count of their replacements: the same count means the
    // same records.
    const RawCipherIndex &rawItems() const { return m_rawCipherCache; }
    quint64 rawGeneration() const { return m_rawCipherGeneration; }
    // The organisation of the item as the last sync listed it; none when it has none or is not listed.
    std::optional<QString> listedOrganization(const QString &id) const;

    // What the writes change: an item written, items changed or gone, folders and collections.
    // An item or folder is kept only while `session` is still the session its write began in:
    // a write answered after a lock or sign-out never refills the caches it emptied.
    void keepItem(quint64 session, const VaultItem &item, const QString &revisionDate);
    void dropItems(const QStringList &ids);
    void keepFolder(quint64 session, const VaultFolder &folder, const QString &revisionDate);
    void renameFolder(const QString &id, const QString &name);
    void dropFolder(const QString &id);
    void dropCollection(const QString &id);

    // The full items it keeps, for counting the copies of an item in memory.
    QList<std::shared_ptr<const VaultItem>> cachedItems() const;

private:
    QCoro::Task<std::optional<VaultFolder>> decryptFolder(FolderRaw folder);
    QCoro::Task<std::optional<VaultCollection>> decryptCollection(CollectionRaw collection);
    // decryptShells without decryption keys to hand to a worker.
    QCoro::Task<QList<VaultItemShell>> decryptShellsHere(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                                                         QCoro::Task<void> *beforeStoring);
    QCoro::Task<std::optional<VaultItem>> decryptCipherWithCache(CipherItemRaw raw);

    struct CachedItem
    {
        std::shared_ptr<const VaultItem> item; // shared with the states that list it
        QString revisionDate;
    };
    struct CachedFolder
    {
        VaultFolder folder;
        QString revisionDate;
    };
    struct CachedShell
    {
        QString revisionDate;
        VaultItemShell shell;
    };
    VaultCryptoService &m_crypto;
    WorkerRunner &m_workers;
    WorkerRunner &m_answerWorkers;
    QHash<QString, CachedItem> m_itemCache;
    QHash<QString, CachedFolder> m_folderCache;
    QHash<QString, VaultCollection> m_collectionCache;
    QHash<QString, CachedShell> m_shellCache;
    RawCipherIndex m_rawCipherCache;
    quint64 m_rawCipherGeneration = 0;
    quint64 m_session = 0;
    // Expires with this decryptor: a background run resumed after its owner dropped it (a closed
    // session's server vault) ends before it touches a member.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
