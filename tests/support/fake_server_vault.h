#pragma once

#include "core/errors.h"
#include "support/stub_server_vault.h"

#include <QHash>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <optional>

// The server vault of the notifier, page and editor tests: it records the writes, fails
// them on request, and holds a sync or a single decryption until the test releases it.
class FakeServerVault : public StubServerVault
{
public:
    // sync() answers `result`; with holdSync it first waits until releaseSync.
    SyncResult result;
    bool holdSync = false;
    bool releaseSync = false;
    // While set, sync() fails with it (after the hold).
    std::exception_ptr syncFailure;
    // With holdDecrypt, decryptFull(id) waits until release[id] and answers an item of that id;
    // without, it answers the record of that id in `records` (what the last sync listed), or
    // nothing.
    bool holdDecrypt = false;
    QHash<QString, bool> release;
    QHash<QString, VaultItem> records;
    // Every write fails with this code while set.
    std::optional<QString> failWith;

    QList<VaultItem> created;
    QList<VaultItem> saved;
    QStringList createdFolders;
    QStringList bulkSoftDeleted;

    int syncCalls = 0;

    QCoro::Task<SyncResult> sync() override
    {
        ++syncCalls;
        while (holdSync && !releaseSync)
            co_await tick();
        if (syncFailure)
            std::rethrow_exception(syncFailure);
        co_return result;
    }
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override
    {
        if (!holdDecrypt) {
            const auto record = records.constFind(id);
            co_return record == records.cend() ? std::nullopt : std::optional(*record);
        }
        while (!release.value(id))
            co_await tick();
        VaultItem item;
        item.id = id;
        co_return item;
    }
    QCoro::Task<VaultItem> createItem(VaultItem item) override
    {
        failIfAsked();
        created.append(item);
        item.id = QStringLiteral("created-%1").arg(created.size());
        co_return item;
    }
    QCoro::Task<void> saveItem(VaultItem item) override
    {
        failIfAsked();
        saved.append(item);
        co_return;
    }
    QCoro::Task<void> bulkSoftDelete(QStringList ids) override
    {
        failIfAsked();
        bulkSoftDeleted = ids;
        co_return;
    }
    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        failIfAsked();
        createdFolders.append(name);
        co_return VaultFolder{QStringLiteral("folder-%1").arg(createdFolders.size()), name};
    }

private:
    void failIfAsked() const
    {
        if (failWith)
            throw CodedException(*failWith);
    }
    static QCoro::Task<> tick()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }
};
