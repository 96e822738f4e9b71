#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>

class BulkWriteScope;
class ProviderContainer;

// The vault that imports write into and exports read from: the local vault in local vault
// mode, the server vault otherwise. The mode is read once, when the object is made, so that one
// import or export keeps to one vault.
class ActiveVault
{
public:
    // Items decrypted so far and how many remain to be decrypted, counted over the vault's list.
    using Progress = std::function<void(int done, int total)>;

    struct DecryptedItems
    {
        QList<VaultItem> items;
        // The list entries of items that could not be decrypted and are therefore missing from
        // `items`.
        QList<VaultItemShell> undecryptable;
    };

    explicit ActiveVault(ProviderContainer &container);

    bool isStandalone() const { return m_standalone; }
    // The local vault state is loaded (local mode), or the server vault state (server mode).
    bool isLoaded() const;

    // Every item of the vault, fully decrypted: the local vault reads its remaining pages first,
    // the server vault decrypts the items its background pass has not reached yet (an item that
    // cannot be decrypted is left out), in the order of the vault's list. Items in the trash are
    // included. Fails with StateError "Vault not unlocked" when the vault is not loaded, before
    // or after the wait.
    QCoro::Task<QList<VaultItem>> allItems();
    // The same, reporting the progress of the decryption while it runs and how many items could
    // not be decrypted; `progress` is called only while the vault stays loaded.
    QCoro::Task<DecryptedItems> decryptAll(Progress progress = {});

    // Saves a new item (empty id): gives the item the server returned, or in local mode the one
    // given (the local vault stores its values unchanged).
    QCoro::Task<VaultItem> addItem(VaultItem item);

    // While the returned scope lives, items added to the local vault reach its list together at
    // the end (see StandaloneVaultNotifier::beginBulkWrite); the server vault is not affected.
    std::unique_ptr<BulkWriteScope> bulkWrites();

private:
    QCoro::Task<QList<VaultItem>> allStandaloneItems();
    QCoro::Task<DecryptedItems> allServerItems(Progress progress);

    ProviderContainer &m_container;
    bool m_standalone = false;
};
