#pragma once

#include "features/cloud_backup/domain/cloud_backup_provider.h"

class CloudCredentialsStore;

// The MEGA backup target. Until MEGA's sign-in exists here it reports not connected and
// refuses every transfer.
class MegaProvider : public ICloudBackupProvider
{
public:
    explicit MegaProvider(CloudCredentialsStore &store) : m_store(store) {}

    QCoro::Task<bool> isAuthenticated() override;
    QCoro::Task<> authenticate() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;

private:
    CloudCredentialsStore &m_store;
};

#include "features/cloud_backup/data/cloud_credentials_store.h"

inline const Provider<MegaProvider> megaProviderProvider{[](Ref &ref) {
    return std::make_shared<MegaProvider>(ref.read(cloudCredentialsStoreProvider));
}};
