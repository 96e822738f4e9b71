/*
 * Supplies the parts of a store that do not depend on how the vault is kept. They rest on
 * operations each implementation provides: store() picks create() or save() by the item's id, and
 * toggleFavorite() reads a decrypted item and saves it back.
 */
#include "features/vault/domain/vault_store.h"

VaultStore::VaultStore() = default;

QCoro::Task<bool> VaultStore::prepareListing(VaultFilter, std::shared_ptr<const std::atomic<bool>>)
{
    co_return true;
}

QCoro::Task<QList<VaultItem>> VaultStore::allItems()
{
    // Only the items are passed on, so a caller that must know which could not be decrypted needs
    // decryptAll().
    QCoro::Task<DecryptedItems> all = decryptAll();
    DecryptedItems decrypted = co_await all;
    co_return decrypted.items;
}

QList<VaultItem> VaultStore::firstDecryptedItems(const std::function<bool(const VaultItem &)> &keep,
                                                 qsizetype most) const
{
    QList<VaultItem> kept;
    for (const VaultItem &item : decryptedItems()) {
        // Tested before `keep` is called: a `most` of 0 gives an empty list, and with 2 the third
        // item is not examined.
        if (kept.size() == most)
            break;
        if (keep(item))
            kept.append(item);
    }
    return kept;
}

QCoro::Task<> VaultStore::store(VaultItem item)
{
    if (item.id.isEmpty()) {
        QCoro::Task<VaultItem> creating = create(std::move(item));
        co_await creating;
    } else {
        QCoro::Task<> saving = save(std::move(item));
        co_await saving;
    }
}

QCoro::Task<QList<VaultItem>> VaultStore::createAll(QList<VaultItem> items)
{
    QList<VaultItem> stored;
    stored.reserve(items.size());
    for (VaultItem &item : items) {
        QCoro::Task<VaultItem> creating = create(std::move(item));
        stored.append(co_await creating);
    }
    co_return stored;
}

QCoro::Task<std::optional<VaultItem>> VaultStore::ensureDecrypted(QString id)
{
    co_return decryptedItem(id);
}

QCoro::Task<> VaultStore::toggleFavorite(QString id)
{
    // A copy is changed; the store learns of it through save().
    std::optional<VaultItem> item = decryptedItem(id);
    if (!item)
        co_return;
    item->favorite = !item->favorite;
    QCoro::Task<> saving = save(std::move(*item));
    co_await saving;
}
