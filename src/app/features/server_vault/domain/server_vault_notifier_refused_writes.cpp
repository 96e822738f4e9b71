/*
 * Reads the offline changes the server refused and carries out the choice to keep or drop one of
 * them. The two reading methods log a failure and end normally, while the two that act on a change
 * let it pass to the caller. Keeping a change ends in a sync; dropping one only takes it out of
 * the list in the loaded state.
 */
#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/errors.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "features/vault/domain/vault_logging.h"

#include <QPointer>

QCoro::Task<> ServerVaultNotifier::showRefusedWrites(quint64 generation)
{
    QPointer<ServerVaultNotifier> self(this);
    QList<RefusedWrite> refused;
    try {
        QCoro::Task<QList<RefusedWrite>> reading = serverVault().syncing.refusedWrites();
        refused = co_await reading;
    } catch (const std::exception &e) {
        // The vault is shown all the same; the changes stay and are listed by the next sync.
        qCWarning(lcVault).noquote() << "refused changes not read:" << displayTextOf(e);
        co_return;
    }
    if (self)
        update(generation, [&](const ServerVaultStateLoaded &now) { return now.copyWith({.refusedWrites = refused}); });
}

// Both counts are given or neither: if three refused changes were read and counting the waiting
// ones then fails, the result is still the empty one.
QCoro::Task<UnsentChanges> ServerVaultNotifier::unsentChanges()
{
    QPointer<ServerVaultNotifier> self(this);
    UnsentChanges changes;
    try {
        // Reading the refused changes claims the offline store for the signed-in account first.
        QCoro::Task<QList<RefusedWrite>> reading = serverVault().syncing.refusedWrites();
        changes.refused = int((co_await reading).size());
        // Needed before pendingWrites, which is called on this notifier.
        if (!self)
            co_return UnsentChanges{};
        QCoro::Task<int> counting = pendingWrites();
        changes.waiting = co_await counting;
    } catch (const std::exception &e) {
        qCWarning(lcVault).noquote() << "unsent changes not read:" << displayTextOf(e);
        co_return UnsentChanges{};
    }
    co_return changes;
}

QCoro::Task<> ServerVaultNotifier::keepRefusedAsNew(qint64 id)
{
    QPointer<ServerVaultNotifier> self(this);
    QCoro::Task<void> kept = serverVault().syncing.keepRefusedAsNew(id);
    // When this throws, the sync below is not reached.
    co_await kept;
    if (!self)
        co_return;
    // The new item comes with the server's id and revision.
    QCoro::Task<> synced = sync();
    co_await synced;
}

QCoro::Task<> ServerVaultNotifier::discardRefused(qint64 id)
{
    const quint64 generation = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    QCoro::Task<void> dropped = serverVault().syncing.discardRefused(id);
    co_await dropped;
    if (!self)
        co_return;
    // The list is taken from the state after the wait, so an entry added meanwhile survives. With
    // 4, 7 and 9 listed, dropping 7 leaves 4 and 9; an id no longer listed changes nothing.
    update(generation, [id](const ServerVaultStateLoaded &now) {
        QList<RefusedWrite> left = now.refusedWrites();
        left.removeIf([id](const RefusedWrite &w) { return w.id == id; });
        return now.copyWith({.refusedWrites = left});
    });
}
