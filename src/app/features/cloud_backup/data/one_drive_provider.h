#pragma once

#include "features/cloud_backup/data/oauth_cloud_provider.h"

// OneDrive through Microsoft Graph: backups in the application's own folder ("approot").
class OneDriveProvider : public OAuthCloudProvider
{
public:
    OneDriveProvider(Dependencies dependencies, OAuthProviderSettings settings);

    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;
};
