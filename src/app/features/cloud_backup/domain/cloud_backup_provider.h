#pragma once

#include "features/cloud_backup/domain/cloud_backup_file.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// One backup target. Every operation is asynchronous and throws its failure; the texts of the
// failures are the providers' own and reach the page unchanged.
class CloudBackupProvider
{
public:
    virtual ~CloudBackupProvider() = default;

    // Whether the provider can be used now; never asks the user anything.
    virtual QCoro::Task<bool> isAuthenticated() = 0;
    // Signs the user in (in the browser where the service needs it) and stores the sign-in.
    virtual QCoro::Task<> authenticate() = 0;
    // Forgets the stored sign-in; the backups stay at the service.
    virtual QCoro::Task<> signOut() = 0;
    // Stores the whole local file under a new backup name; answers the new object's id.
    virtual QCoro::Task<QString> uploadBackup(QString localFile) = 0;
    // The backups found, newest first.
    virtual QCoro::Task<QList<CloudBackupFile>> listBackups() = 0;
    // Writes the backup's bytes to `destination` once they have all arrived; a failed download
    // leaves the destination as it was.
    virtual QCoro::Task<> downloadBackup(QString id, QString destination) = 0;
};
