#pragma once

#include "features/cloud_backup/domain/cloud_backup_provider.h"
#include "platform/state/provider.h"

// The fixed text of an iCloud Drive that does not answer; the same in every interface language.
inline const QString kICloudUnavailableMessage = QStringLiteral(
    "iCloud non disponibile. Verifica che iCloud Drive sia attivo nelle preferenze di sistema.");

// iCloud Drive. There is no iCloud container on this platform: the provider never counts as
// connected, and signing in or any transfer fails with the fixed unavailability text.
class ICloudProvider : public ICloudBackupProvider
{
public:
    QCoro::Task<bool> isAuthenticated() override;
    QCoro::Task<> authenticate() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    QCoro::Task<> downloadBackup(QString id, QString destination) override;
};

inline const Provider<ICloudProvider> iCloudProviderProvider{
    [](Ref &) { return std::make_shared<ICloudProvider>(); }};
