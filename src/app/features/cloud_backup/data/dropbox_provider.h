#pragma once

#include "features/cloud_backup/data/oauth_cloud_provider.h"

// Dropbox: backups in the folder "/olvarin_backups", through the API host (listing) and the
// content host (transfers).
class DropboxProvider : public OAuthCloudProvider
{
public:
    DropboxProvider(Dependencies dependencies, OAuthProviderSettings settings);

    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;

    // The compact JSON of the Dropbox-API-Arg header, members in the given order. Dropbox takes
    // only ASCII in it: other characters are escaped.
    static QByteArray apiArg(const QList<QPair<QString, QJsonValue>> &members);
};
