/*
 * Reads and adds vault items through one interface, whether the vault is local or on a server. The
 * mode is read once in the constructor and steers each later call, while the vault's state is read
 * afresh from the container. Reading is asynchronous and the vault may close during a wait, so the
 * state is checked again after waiting. A vault that is not open ends the read with a StateError.
 */
#include "features/active_vault/domain/active_vault.h"

#include "core/errors.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "features/vault/domain/vault_notifier.h"
#include "foundation/state/provider_container.h"

namespace {

StateError notUnlocked()
{
    return StateError(QStringLiteral("Vault not unlocked"));
}

} // namespace

ActiveVault::ActiveVault(ProviderContainer &container) : m_container(container)
{
    // No value yet (still loading) means server mode.
    const std::optional<std::optional<QString>> mode = container.read(vaultModeProvider).valueOrNull();
    // The outer optional says whether the mode has loaded, the inner one whether a mode is set.
    // Only a loaded value equal to kVaultModeStandalone selects the local vault.
    m_standalone = mode && *mode == kVaultModeStandalone;
}

bool ActiveVault::isLoaded() const
{
    if (m_standalone)
        return std::holds_alternative<StandaloneVaultLoaded>(m_container.read(standaloneVaultNotifierProvider));
    return std::holds_alternative<VaultStateLoaded>(m_container.read(vaultNotifierProvider));
}

// Returns only the readable items; callers that must know what could not be decrypted use
// decryptAll.
QCoro::Task<QList<VaultItem>> ActiveVault::allItems()
{
    QCoro::Task<DecryptedItems> all = decryptAll();
    DecryptedItems decrypted = co_await all;
    co_return decrypted.items;
}

// Progress is reported for the server vault only; the local path never calls it.
QCoro::Task<ActiveVault::DecryptedItems> ActiveVault::decryptAll(Progress progress)
{
    if (!isLoaded())
        throw notUnlocked();
    if (!m_standalone) {
        QCoro::Task<DecryptedItems> server = allServerItems(std::move(progress));
        co_return co_await server;
    }
    // The local vault keeps every item readable once it is open: only its pages remain to load.
    QCoro::Task<QList<VaultItem>> local = allStandaloneItems();
    DecryptedItems decrypted;
    decrypted.items = co_await local;
    co_return decrypted;
}

QCoro::Task<QList<VaultItem>> ActiveVault::allStandaloneItems()
{
    QCoro::Task<> loaded = m_container.read(standaloneVaultNotifierProvider.notifier).ensureAllLoaded();
    co_await loaded;
    // Read after the wait, since loading changes the state and the vault may have closed
    // meanwhile. The local copy keeps the pointer below valid.
    const StandaloneVaultState state = m_container.read(standaloneVaultNotifierProvider);
    const auto *now = std::get_if<StandaloneVaultLoaded>(&state);
    if (!now)
        throw notUnlocked();
    co_return now->items;
}

QCoro::Task<ActiveVault::DecryptedItems> ActiveVault::allServerItems(Progress progress)
{
    VaultNotifier &notifier = m_container.read(vaultNotifierProvider.notifier);
    QStringList missing;
    int total = 0;
    {
        const VaultState state = m_container.read(vaultNotifierProvider);
        // This get relies on the isLoaded check in decryptAll, with no wait in between; on another
        // state it would throw.
        const VaultStateLoaded &loaded = std::get<VaultStateLoaded>(state);
        total = int(loaded.shells().size());
        for (const VaultItemShell &shell : loaded.shells()) {
            if (!loaded.fullItems().contains(shell.id))
                missing.append(shell.id);
        }
    }
    // Usually the background pass is done and nothing is missing; otherwise the rest is
    // decrypted now instead of being judged by an incomplete picture.
    int done = total - int(missing.size());
    // With 50 shells and 3 missing, the first report is 47 of 50, then 48, 49 and 50.
    if (progress)
        progress(done, total);
    for (const QString &id : missing) {
        // The result is not examined here: an item that fails still counts as done and is sorted
        // out in the final pass.
        QCoro::Task<std::optional<VaultItem>> decrypted = notifier.ensureFullyDecrypted(id);
        co_await decrypted;
        if (!std::holds_alternative<VaultStateLoaded>(m_container.read(vaultNotifierProvider)))
            throw notUnlocked();
        if (progress)
            progress(++done, total);
    }
    // The result is built from the state as it is now, not from the list taken at the start, so
    // changes made during the waits are included.
    const VaultState state = m_container.read(vaultNotifierProvider);
    const auto *loaded = std::get_if<VaultStateLoaded>(&state);
    if (!loaded)
        throw notUnlocked();
    // In the order of the vault's list, which a hash of decrypted items does not keep.
    DecryptedItems result;
    result.items.reserve(loaded->shells().size());
    for (const VaultItemShell &shell : loaded->shells()) {
        const auto it = loaded->fullItems().constFind(shell.id);
        if (it != loaded->fullItems().cend())
            result.items.append(*it);
        else
            result.undecryptable.append(shell);
    }
    co_return result;
}

// Null in server mode, so callers must not dereference the result unchecked. In local mode the
// caller owns the scope.
std::unique_ptr<BulkWriteScope> ActiveVault::bulkWrites()
{
    if (!m_standalone)
        return nullptr;
    return std::make_unique<BulkWriteScope>(m_container.read(standaloneVaultNotifierProvider.notifier));
}

// The local vault gives back the item as it was passed in; the server vault gives back what
// createCipher returns, so callers should go on with the returned item.
QCoro::Task<VaultItem> ActiveVault::addItem(VaultItem item)
{
    if (m_standalone) {
        QCoro::Task<> saved = m_container.read(standaloneVaultNotifierProvider.notifier).saveItem(item);
        co_await saved;
        co_return item;
    }
    QCoro::Task<VaultItem> created = m_container.read(vaultNotifierProvider.notifier).createCipher(item);
    co_return co_await created;
}
