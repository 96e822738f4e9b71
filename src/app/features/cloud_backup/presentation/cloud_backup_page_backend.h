#pragma once

#include "features/cloud_backup/domain/cloud_backup_file.h"
#include "features/cloud_backup/domain/cloud_backup_service.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"
#include "foundation/state/provider.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

// What the cloud backup page shows of the connection status.
struct CloudBackupStatusView
{
    enum class Status { Loading, Error, Loaded };
    Status status = Status::Loading;
    std::exception_ptr error;
    CloudAuthStatus connected;
};

// The operations of the cloud backup page. The application binds them to the cloud backup
// service, the local vault and its backup service; tests bind a fake. Failures are thrown with
// the texts the page shows.
class CloudBackupPageBackend : public QObject
{
    Q_OBJECT
public:
    virtual CloudBackupStatusView status() const = 0;
    // Asks every provider again: the status loads, then changes.
    virtual void refreshStatus() = 0;

    // The client id this application uses at an OAuth service (Google Drive, OneDrive,
    // Dropbox); empty when none is set, and then signing in there cannot work.
    virtual QString clientId(CloudProviderType type) const = 0;
    // Keeps the client id (trimmed) for the next sign-in; blank removes it.
    virtual void setClientId(CloudProviderType type, QString clientId) = 0;

    virtual QCoro::Task<> authenticate(CloudProviderType type) = 0;
    // Stops a browser sign-in of the type at once (its loopback listener closes); authenticate
    // then fails. Nothing happens when none runs.
    virtual void cancelSignIn(CloudProviderType type) = 0;
    virtual QCoro::Task<> signOut(CloudProviderType type) = 0;
    // MEGA's sign-in with the account's e-mail (already trimmed) and password.
    virtual QCoro::Task<> megaLogin(QString email, QString password) = 0;

    // Whether the local vault's database file exists.
    virtual bool hasVaultDatabase() const = 0;
    // Uploads a consistent copy of the vault database; the copy is deleted afterwards.
    virtual QCoro::Task<> uploadBackup(CloudProviderType type) = 0;
    virtual QCoro::Task<QList<CloudBackupFile>> listBackups(CloudProviderType type) = 0;
    // Downloads the backup into a private file beside the vault and replaces the vault with it
    // once it has passed the checks of a restore; the download is deleted afterwards. A failure
    // leaves the vault as it was.
    virtual QCoro::Task<> restoreBackup(CloudProviderType type, QString id) = 0;
    // Locks the local vault, so that the user signs in again against the restored file.
    virtual void lockVault() = 0;

Q_SIGNALS:
    void statusChanged();
};

std::shared_ptr<CloudBackupPageBackend> makeCloudBackupServicePageBackend(Ref &ref);

inline const Provider<CloudBackupPageBackend> cloudBackupPageBackendProvider{makeCloudBackupServicePageBackend};
