/*
 * Carries out the page's operations with the services it reads from one provider container, at the
 * moment each is needed. Changes of the authentication status arrive through a subscription and
 * leave as statusChanged; status() then gives the new state. Uploads and restores go through a
 * temporary file that is deleted whether or not the transfer worked, and a failure is thrown on to
 * the caller afterwards. The container is held by reference, so it must outlive the backend.
 */
#include "features/cloud_backup/presentation/cloud_backup_page_backend.h"

#include "core/errors.h"
#include "core/storage/secure_file_deleter.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/cloud_backup/data/mega_provider.h"
#include "features/local_vault/data/local_backup_service.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/vault/domain/vault_store.h"
#include "platform/preferences/preferences_store_provider.h"

#include <QFileInfo>

namespace {

class CloudBackupServicePageBackend : public CloudBackupPageBackend
{
public:
    explicit CloudBackupServicePageBackend(ProviderContainer &container) : m_container(container)
    {
        // The callback captures this, so the subscription is kept as a member beside it. It drops
        // the new value: statusChanged has no argument, and a receiver calls status() for the
        // state.
        m_subscription = m_container.listen(cloudAuthStatusProvider, [this](const auto &) { Q_EMIT statusChanged(); });
    }

    CloudBackupStatusView status() const override
    {
        const AsyncValue<CloudAuthStatus> value = m_container.read(cloudAuthStatusProvider);
        CloudBackupStatusView view;
        // A value is tested before an error and so wins if both are there. With neither, the view
        // keeps its default, Loading.
        if (value.hasValue()) {
            view.status = CloudBackupStatusView::Status::Loaded;
            view.connected = value.value();
        } else if (value.hasError()) {
            view.status = CloudBackupStatusView::Status::Error;
            view.error = value.exception();
        }
        return view;
    }

    void refreshStatus() override { m_container.invalidate(cloudAuthStatusProvider); }

    QString clientId(CloudProviderType type) const override
    {
        const OAuthCloudProvider *provider = oauthProvider(type);
        return provider ? provider->clientId() : QString();
    }

    void setClientId(CloudProviderType type, QString clientId) override
    {
        OAuthCloudProvider *provider = oauthProvider(type);
        if (!provider)
            return;
        const QString trimmed = clientId.trimmed();
        PreferencesStore &preferences = m_container.read(preferencesStoreProvider);
        if (trimmed.isEmpty())
            preferences.remove(OAuthProviderSettings::clientIdKey(type));
        else
            preferences.setValue(OAuthProviderSettings::clientIdKey(type), trimmed);
        // The stored preference and the provider object must agree, so both get the same trimmed
        // text. An id entered as " abc " is stored and set as "abc"; one of spaces only removes
        // the key and sets an empty id.
        provider->setClientId(trimmed);
    }

    void cancelSignIn(CloudProviderType type) override
    {
        // The sign-in to stop is named by the service's display name, not by the enum value.
        m_container.read(oauthSignInProvider).cancel(cloudProviderDisplayName(type));
    }

    QCoro::Task<> authenticate(CloudProviderType type) override
    {
        QCoro::Task<> signingIn = service().authenticate(type);
        co_await signingIn;
    }

    QCoro::Task<> signOut(CloudProviderType type) override
    {
        QCoro::Task<> signingOut = service().signOut(type);
        co_await signingOut;
    }

    QCoro::Task<> megaLogin(QString email, QString password) override
    {
        QCoro::Task<> signingIn = m_container.read(megaProviderProvider).login(email, password);
        co_await signingIn;
    }

    bool hasVaultDatabase() const override
    {
        return QFileInfo::exists(m_container.read(localVaultDbProvider).dbPath());
    }

    QCoro::Task<> uploadBackup(CloudProviderType type) override
    {
        QCoro::Task<QString> copying = m_container.read(localBackupServiceProvider).snapshotForUpload();
        const QString snapshot = co_await copying;
        // co_await is not allowed inside a catch block, so the exception is kept here, the copy is
        // deleted after the try, and only then is the failure rethrown. If snapshotForUpload
        // fails, it throws before this point and there is no path to delete.
        std::exception_ptr failure;
        try {
            QCoro::Task<QString> uploading = service().uploadBackup(type, snapshot);
            co_await uploading;
        } catch (...) {
            failure = std::current_exception();
        }
        QCoro::Task<bool> deleting = SecureFileDeleter::deleteFile(snapshot);
        co_await deleting;
        if (failure)
            std::rethrow_exception(failure);
    }

    QCoro::Task<QList<CloudBackupFile>> listBackups(CloudProviderType type) override
    {
        QCoro::Task<QList<CloudBackupFile>> listing = service().listBackups(type);
        const QList<CloudBackupFile> files = co_await listing;
        co_return files;
    }

    QCoro::Task<> restoreBackup(CloudProviderType type, QString id) override
    {
        LocalBackupService &backups = m_container.read(localBackupServiceProvider);
        // The path is fixed before the try, so that the deletion below knows it whichever step
        // fails. Download and restore share one try: when the download throws, restoreFromFile is
        // not reached, and what was written so far is still deleted.
        const QString download = backups.downloadTargetPath();
        std::exception_ptr failure;
        try {
            QCoro::Task<> downloading = service().downloadBackup(type, id, download);
            co_await downloading;
            QCoro::Task<> restoring = backups.restoreFromFile(download);
            co_await restoring;
        } catch (...) {
            failure = std::current_exception();
        }
        // The download is a plain copy of a vault: it goes the way of every file with secrets.
        QCoro::Task<bool> deleting = SecureFileDeleter::deleteFile(download);
        co_await deleting;
        if (failure)
            std::rethrow_exception(failure);
    }

    // restoreBackup does not lock the vault itself; the caller does it as a separate step.
    void lockVault() override { m_container.read(vaultStoreProvider).lock(); }

private:
    // The provider of an OAuth service; none for MEGA and iCloud Drive.
    OAuthCloudProvider *oauthProvider(CloudProviderType type) const
    {
        // There is no default case, so that a compiler can warn when a new service has not been
        // sorted in here.
        switch (type) {
        case CloudProviderType::GoogleDrive: return &m_container.read(googleDriveProviderProvider);
        case CloudProviderType::OneDrive: return &m_container.read(oneDriveProviderProvider);
        case CloudProviderType::Dropbox: return &m_container.read(dropboxProviderProvider);
        case CloudProviderType::Mega:
        case CloudProviderType::ICloud: break;
        }
        return nullptr;
    }

    CloudBackupService &service() const { return m_container.read(cloudBackupServiceProvider); }

    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<CloudBackupPageBackend> makeCloudBackupServicePageBackend(Ref &ref)
{
    return std::make_shared<CloudBackupServicePageBackend>(ref.container());
}
