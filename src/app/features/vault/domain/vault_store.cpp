#include "features/vault/domain/vault_store.h"

QCoro::Task<QList<VaultItem>> VaultStore::allItems()
{
    QCoro::Task<DecryptedItems> all = decryptAll();
    DecryptedItems decrypted = co_await all;
    co_return decrypted.items;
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
