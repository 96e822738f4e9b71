#include "features/import/domain/third_party_import.h"

#include "core/errors.h"
#include "features/vault/domain/vault_store.h"

VaultItem thirdPartyItemToSave(const VaultItem &source, const QDateTime &now)
{
    VaultItem item;
    item.type = source.type;
    item.name = source.name;
    item.folderId = source.folderId;
    item.favorite = source.favorite;
    item.reprompt = source.reprompt;
    item.notes = source.notes;
    item.login = source.login;
    item.card = source.card;
    item.identity = source.identity;
    item.revisionDate = now;
    return item;
}

// `vault` is the caller's, which awaits this task before it lets the vault go: it outlives the task.
QCoro::Task<int> importThirdPartyItems(VaultStore &vault, QList<VaultItem> items, QDateTime now)
{
    // Local items reach the list together at the end, as with the CSV import.
    const auto bulk = vault.bulkWrites();
    int saved = 0;
    for (const VaultItem &source : items) {
        // The local vault ignores a save while it is locked; a count of such saves would lie.
        if (!vault.isLoaded())
            throw StateError(QStringLiteral("Vault not unlocked"));
        QCoro::Task<VaultItem> adding = vault.create(thirdPartyItemToSave(source, now));
        co_await adding;
        ++saved;
    }
    if (bulk)
        co_await bulk->end();
    co_return saved;
}
