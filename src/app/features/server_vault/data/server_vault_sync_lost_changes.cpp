#include "features/server_vault/data/server_vault_sync.h"

#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/vault/domain/sync_notice.h"
#include "features/vault/domain/vault_logging.h"

#include <algorithm>

QCoro::Task<SyncResult> ServerVaultSync::withLostChanges(SyncResult result)
{
    QStringList lost;
    try {
        // Those of the account the sync ran for, refused once it has signed out.
        QCoro::Task<QStringList> taking = m_cache.takeLostChanges(result.owner);
        lost = co_await taking;
        // Damage found at an earlier start that showed nothing is told now, at the first that can.
        QCoro::Task<QStringList> notices = m_cache.takeNotices();
        result.notices.append(co_await notices);
    } catch (const std::exception &e) {
        qCWarning(lcVaultRepo).noquote() << "lost offline changes not looked for:" << displayTextOf(e);
    }
    for (const QString &id : std::as_const(lost)) {
        // Named as the vault now lists the item; one gone from it is told without a name.
        const auto shell = std::find_if(result.shells.cbegin(), result.shells.cend(),
                                        [&id](const VaultItemShell &s) { return s.id == id; });
        qCWarning(lcVaultRepo).noquote() << "the offline change of" << id << "was lost before it was sent";
        result.notices.append(shell != result.shells.cend()
                                  ? SyncNotice::make(QStringLiteral("outbox_change_lost"), shell->name)
                                  : QStringLiteral("outbox_changes_lost"));
    }
    result.notices.removeDuplicates();
    co_return result;
}
