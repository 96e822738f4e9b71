#pragma once

#include "features/cloud_backup/domain/cloud_backup_provider.h"
#include "foundation/state/provider.h"

// The code of an iCloud Drive that does not answer; its message comes from the catalogue.
inline const QString kICloudUnavailableMessage = QStringLiteral("icloud_unavailable");

// iCloud Drive. There is no iCloud container on this platform: the provider never counts as
// connected, and signing in or any transfer fails with "icloud_unavailable".
class ICloudProvider : public CloudBackupProvider
{
public:
    QCoro::Task<bool> isAuthenticated() override;
    QCoro::Task<> authenticate() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;
};

inline const Provider<ICloudProvider> iCloudProviderProvider{[](Ref &) { return std::make_shared<ICloudProvider>(); }};
