#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/errors.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "features/vault/domain/vault_logging.h"

QCoro::Task<> ServerVaultNotifier::showRefusedWrites(quint64 generation)
{
    QList<RefusedWrite> refused;
    try {
        QCoro::Task<QList<RefusedWrite>> reading = serverVault().syncing.refusedWrites();
        refused = co_await reading;
    } catch (const std::exception &e) {
        // The vault is shown all the same; the changes stay and are listed by the next sync.
        qCWarning(lcVault).noquote() << "refused changes not read:" << displayTextOf(e);
        co_return;
    }
    update(generation, [&](const ServerVaultStateLoaded &now) { return now.copyWith({.refusedWrites = refused}); });
}

QCoro::Task<UnsentChanges> ServerVaultNotifier::unsentChanges()
{
    UnsentChanges changes;
    try {
        // Reading the refused changes claims the offline store for the signed-in account first.
        QCoro::Task<QList<RefusedWrite>> reading = serverVault().syncing.refusedWrites();
        changes.refused = int((co_await reading).size());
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
    QCoro::Task<void> kept = serverVault().syncing.keepRefusedAsNew(id);
    co_await kept;
    // The new item comes with the server's id and revision.
    QCoro::Task<> synced = sync();
    co_await synced;
}

QCoro::Task<> ServerVaultNotifier::discardRefused(qint64 id)
{
    const quint64 generation = m_generation;
    QCoro::Task<void> dropped = serverVault().syncing.discardRefused(id);
    co_await dropped;
    update(generation, [id](const ServerVaultStateLoaded &now) {
        QList<RefusedWrite> left = now.refusedWrites();
        left.removeIf([id](const RefusedWrite &w) { return w.id == id; });
        return now.copyWith({.refusedWrites = left});
    });
}
