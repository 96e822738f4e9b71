#include "support/fake_vault_store.h"

#include "core/errors.h"

FakeVaultStore::FakeVaultStore(std::shared_ptr<VaultStore> behind) : m_behind(std::move(behind))
{
    if (m_behind)
        connect(m_behind.get(), &VaultStore::changed, this, &VaultStore::changed);
}

QCoro::Task<VaultStore::DecryptedItems> FakeVaultStore::decryptAll(Progress progress)
{
    if (m_behind)
        co_return co_await m_behind->decryptAll(std::move(progress));
    if (!loaded)
        throw StateError(QStringLiteral("Vault not unlocked"));
    if (progress)
        progress(int(items.size()), int(items.size()));
    co_return DecryptedItems{items, {}};
}

std::optional<VaultItem> FakeVaultStore::decryptedItem(const QString &id) const
{
    if (m_behind)
        return m_behind->decryptedItem(id);
    for (const VaultItem &item : items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<VaultItem>> FakeVaultStore::ensureDecrypted(QString id)
{
    if (m_behind)
        co_return co_await m_behind->ensureDecrypted(std::move(id));
    co_return decryptedItem(id);
}

QCoro::Task<> FakeVaultStore::toggleFavorite(QString id)
{
    favoriteToggled.append(id);
    if (m_behind)
        co_await m_behind->toggleFavorite(std::move(id));
    else
        co_await VaultStore::toggleFavorite(std::move(id));
}

QCoro::Task<VaultItem> FakeVaultStore::create(VaultItem item)
{
    stored.append(item);
    if (onStore) {
        co_await onStore(item);
        co_return item;
    }
    if (m_behind)
        co_return co_await m_behind->create(std::move(item));
    if (!loaded)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    item.id = QStringLiteral("fake-%1").arg(items.size() + 1);
    items.append(item);
    Q_EMIT changed();
    co_return item;
}

QCoro::Task<> FakeVaultStore::save(VaultItem item)
{
    stored.append(item);
    if (onStore) {
        co_await onStore(item);
        co_return;
    }
    if (m_behind) {
        co_await m_behind->save(std::move(item));
        co_return;
    }
    if (!loaded)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    for (VaultItem &held : items) {
        if (held.id == item.id)
            held = item;
    }
    Q_EMIT changed();
}

QCoro::Task<> FakeVaultStore::moveToTrash(QString id)
{
    trashed.append(id);
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->moveToTrash(std::move(id));
}

QCoro::Task<> FakeVaultStore::restore(QString id)
{
    restored.append(id);
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->restore(std::move(id));
}

QCoro::Task<> FakeVaultStore::deleteForever(QString id)
{
    deletedForever.append(id);
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->deleteForever(std::move(id));
}

QCoro::Task<VaultFolder> FakeVaultStore::createFolder(QString name)
{
    if (m_behind)
        co_return co_await m_behind->createFolder(std::move(name));
    VaultFolder folder;
    folder.id = QStringLiteral("folder-%1").arg(folderList.size() + 1);
    folder.name = name;
    folderList.append(folder);
    Q_EMIT changed();
    co_return folder;
}

QCoro::Task<> FakeVaultStore::complete()
{
    if (m_behind)
        co_await m_behind->complete();
}

QCoro::Task<> FakeVaultStore::refresh()
{
    ++refreshes;
    if (m_behind)
        co_await m_behind->refresh();
}

std::optional<VaultStatisticsJob> FakeVaultStore::watchStatistics(Ref &ref) const
{
    return m_behind ? m_behind->watchStatistics(ref) : std::nullopt;
}

void FakeVaultStore::failIfFailing(const QString &id) const
{
    if (!failingId.isEmpty() && id == failingId)
        throw CodedException(kFailingCode);
}
