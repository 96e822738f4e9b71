#pragma once

#include "features/cloud_backup/domain/cloud_backup_provider.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"

#include <QMap>

// Whether each type is connected, one entry per type in the enumeration's order.
using CloudAuthStatus = QMap<CloudProviderType, bool>;

// Routes each operation to the provider of the type, returning its result or failure
// unchanged. The providers live in the root container, which outlives the service.
class CloudBackupService
{
public:
    // Every type must be present.
    explicit CloudBackupService(QMap<CloudProviderType, CloudBackupProvider *> providers);

    QCoro::Task<bool> isAuthenticated(CloudProviderType type);
    QCoro::Task<> authenticate(CloudProviderType type);
    QCoro::Task<> signOut(CloudProviderType type);
    QCoro::Task<QString> uploadBackup(CloudProviderType type, QString localFile);
    QCoro::Task<QList<CloudBackupFile>> listBackups(CloudProviderType type);
    QCoro::Task<> downloadBackup(CloudProviderType type, QString id, QString destination);

    // Asks all five at once; fails with the first failure among them.
    QCoro::Task<CloudAuthStatus> authStatus();

    CloudBackupProvider &providerFor(CloudProviderType type) const;

private:
    QMap<CloudProviderType, CloudBackupProvider *> m_providers;
};
