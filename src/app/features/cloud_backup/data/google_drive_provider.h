#pragma once

#include "features/cloud_backup/data/oauth_cloud_provider.h"

// Google Drive: backups in the folder "Olvarin Backups" at the top of the user's drive, found
// or created before every upload and listing.
class GoogleDriveProvider : public OAuthCloudProvider
{
public:
    GoogleDriveProvider(Dependencies dependencies, OAuthProviderSettings settings);

    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;

private:
    QCoro::Task<QString> ensureBackupFolder(QString token);
};
