/*
 * Puts one interface in front of the providers, chosen by type. The constructor refuses an
 * incomplete map, and every later lookup relies on that check. Single operations start the
 * provider's task and await it, so its result or exception passes straight through. The combined
 * status query starts all its tasks first and then collects their answers.
 */
#include "features/cloud_backup/domain/cloud_backup_service.h"

#include <stdexcept>

CloudBackupService::CloudBackupService(QMap<CloudProviderType, CloudBackupProvider *> providers)
    : m_providers(std::move(providers))
{
    for (const CloudProviderType type : kCloudProviderTypes) {
        // value() gives null both for an absent type and for one stored as null, so either stops
        // the construction.
        if (!m_providers.value(type))
            throw std::logic_error("cloud backup service without a provider for every type");
    }
}

CloudBackupProvider &CloudBackupService::providerFor(CloudProviderType type) const
{
    // Dereferenced unchecked: the constructor has ruled out null for the listed types, and the map
    // is not changed afterwards.
    return *m_providers.value(type);
}

QCoro::Task<bool> CloudBackupService::isAuthenticated(CloudProviderType type)
{
    QCoro::Task<bool> asking = providerFor(type).isAuthenticated();
    co_return co_await asking;
}

QCoro::Task<> CloudBackupService::authenticate(CloudProviderType type)
{
    QCoro::Task<> signingIn = providerFor(type).authenticate();
    co_await signingIn;
}

QCoro::Task<> CloudBackupService::signOut(CloudProviderType type)
{
    QCoro::Task<> signingOut = providerFor(type).signOut();
    co_await signingOut;
}

QCoro::Task<QString> CloudBackupService::uploadBackup(CloudProviderType type, QString localFile)
{
    QCoro::Task<QString> uploading = providerFor(type).uploadBackup(localFile);
    co_return co_await uploading;
}

QCoro::Task<QList<CloudBackupFile>> CloudBackupService::listBackups(CloudProviderType type)
{
    QCoro::Task<QList<CloudBackupFile>> listing = providerFor(type).listBackups();
    co_return co_await listing;
}

QCoro::Task<> CloudBackupService::downloadBackup(CloudProviderType type, QString id, QString destination)
{
    QCoro::Task<> downloading = providerFor(type).downloadBackup(id, destination);
    co_await downloading;
}

QCoro::Task<CloudAuthStatus> CloudBackupService::authStatus()
{
    // Tasks start when made: all five questions are out before the first answer is awaited.
    std::vector<QCoro::Task<bool>> asking;
    asking.reserve(kCloudProviderTypes.size());
    for (const CloudProviderType type : kCloudProviderTypes)
        asking.push_back(providerFor(type).isAuthenticated());
    CloudAuthStatus status;
    std::exception_ptr firstFailure;
    // Answers are collected by position, so asking[i] belongs to kCloudProviderTypes[i]; both
    // loops must keep the same order.
    for (std::size_t i = 0; i < asking.size(); ++i) {
        try {
            const bool connected = co_await asking[i];
            status.insert(kCloudProviderTypes[i], connected);
        } catch (...) {
            // The loop goes on after a failure, so every question is finished before the method
            // ends. First means first in the enumeration: if Dropbox fails at once and OneDrive a
            // second later, OneDrive's failure is the one reported.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // One failure discards the answers already gathered; callers get a full map or an exception,
    // not a partial map.
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    co_return status;
}
