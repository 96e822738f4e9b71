#pragma once

#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/serial_worker_runner.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

// Page filter of the local vault; only the item type narrows a page.
struct VaultItemFilter
{
    std::optional<CipherType> type;
};

// One page as read: the items that could be opened and the number of rows the page covered,
// which is larger when rows were skipped. The pages the vault list shows also carry each item's
// VaultSearch::searchTextOf, prepared on the database thread so that a search does not stall the
// screen lower-casing every item read so far.
struct LocalItemPage
{
    QList<VaultItem> items;
    int rowsRead = 0;
    QStringList searchTexts; // empty, or one per item
};

// Everything an unlock reads, gathered in one pass over the file.
struct LocalVaultSnapshot
{
    QList<VaultFolder> folders;
    int totalCount = 0;
    LocalItemPage firstPage;
};

// What a vault file records about its own key derivation, so that a copy of the file can be
// opened with its password alone.
struct LocalVaultMeta
{
    std::optional<QString> salt;
    std::optional<QString> verifier;
    std::optional<LocalKdfParams> kdf;
};

// The local vault database "standalone_vault.db": one sealed JSON record per item and folder,
// with plain index columns beside the items for counting and paging newest write first.
// All SQLite work runs on one worker thread of its own, one operation at a time.
// Its coroutines take the crypto by reference: it holds the keys, is not copied so that no second
// copy of them exists, and belongs to the local vault's notifier, which outlives every call.
class LocalVaultDb
{
public:
    static constexpr int kSchemaVersion = 2;

    // The default file lives in the application data directory.
    LocalVaultDb();
    explicit LocalVaultDb(const QString &path);
    ~LocalVaultDb();
    LocalVaultDb(const LocalVaultDb &) = delete;
    LocalVaultDb &operator=(const LocalVaultDb &) = delete;

    static QString defaultPath();
    QString dbPath() const { return m_path; }

    // Every `crypto` here is the vault's crypto service of the root container, which outlives the task.
    QCoro::Task<QList<VaultItem>> loadItems(const LocalCrypto &crypto);
    QCoro::Task<QList<VaultItem>> loadItemsPage(const LocalCrypto &crypto, int limit, int offset,
                                                VaultItemFilter filter = {});
    // With the items' search texts.
    QCoro::Task<LocalItemPage> readItemsPage(const LocalCrypto &crypto, int limit, int offset,
                                             VaultItemFilter filter = {});
    QCoro::Task<int> countItems();
    QCoro::Task<bool> isMetadataReady();
    QCoro::Task<int> repopulateMetadata(const LocalCrypto &crypto);
    // The row sorts in front of every other, also when `writtenAt` (the clock's time of the
    // write) is behind the newest row's.
    QCoro::Task<> upsertItem(VaultItem item, const LocalCrypto &crypto, QDateTime writtenAt);
    // New rows in one transaction, each in front of the one before, as upsertItem one after
    // another would place them; yields their search texts (VaultSearch::searchTextOf) in the same
    // order. Nothing of them is written when one fails.
    QCoro::Task<QStringList> insertItems(QList<VaultItem> items, const LocalCrypto &crypto, QDateTime writtenAt);
    QCoro::Task<> deleteItem(QString id);
    QCoro::Task<QList<VaultFolder>> loadFolders(const LocalCrypto &crypto);
    QCoro::Task<> upsertFolder(VaultFolder folder, const LocalCrypto &crypto);
    QCoro::Task<> close();
    // Closes the handle and runs `replace` on the database thread before any later operation can
    // open the file again, so that nothing keeps reading or writing the file that was replaced.
    QCoro::Task<> closeAndReplace(std::function<void()> replace);

    // The folders, the item count and the first page with its search texts, filling the index columns first when
    // some rows lack them; one job on the database thread instead of four.
    QCoro::Task<LocalVaultSnapshot> readUnlockSnapshot(const LocalCrypto &crypto, int pageSize);

    // The key-derivation record of the file; empty when the file does not exist (it is not created).
    QCoro::Task<LocalVaultMeta> readVaultMeta();
    QCoro::Task<> writeVaultMeta(QString salt, QString verifier, LocalKdfParams kdf);

private:
    sqlite3 *openedHandle();
    static LocalItemPage readPage(sqlite3 *db, const std::optional<LocalRecordKeys> &keys, int limit, int offset,
                                  const VaultItemFilter &filter);
    static void addSearchTexts(LocalItemPage &page);
    static QList<VaultFolder> readFolders(sqlite3 *db, const std::optional<LocalRecordKeys> &keys);
    static int repopulateRows(sqlite3 *db, const std::optional<LocalRecordKeys> &keys);
    static int countRows(sqlite3 *db, const char *sql);
    void closeConnection();

    QString m_path;
    sqlite3 *m_db = nullptr; // touched only on the worker thread
    std::unique_ptr<SerialWorkerRunner> m_worker;
};

inline const Provider<LocalVaultDb> localVaultDbProvider{[](Ref &) { return std::make_shared<LocalVaultDb>(); }};
