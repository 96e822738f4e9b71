#pragma once

#include "features/cloud_backup/domain/cloud_backup_provider.h"
#include "platform/memory/secure_bytes.h"

#include <QJsonObject>
#include <QJsonValue>

#include <memory>

class CloudCredentialsStore;
class Clock;
class HttpClient;
class WorkerRunner;

// MEGA's public command API.
inline constexpr char kDefaultMegaApiUrl[] = "https://g.api.mega.co.nz";

// The MEGA backup target: signs in with e-mail and password, keeps the backups in the folder
// "Olvarin Backups" below the root of the cloud drive and encrypts every backup on the device.
// The key derivation and the file encryption run on workers.
class MegaProvider : public CloudBackupProvider
{
public:
    // Services of the root container, which outlives the provider.
    struct Dependencies
    {
        CloudCredentialsStore *store = nullptr;
        WorkerRunner *worker = nullptr;
        const Clock *clock = nullptr;
    };
    explicit MegaProvider(Dependencies dependencies, QString apiBaseUrl = QLatin1String(kDefaultMegaApiUrl));
    ~MegaProvider() override;

    // Signs in and stores the session; fails with "MEGA login error: <code>" when refused.
    QCoro::Task<> login(QString email, QString password);

    QCoro::Task<bool> isAuthenticated() override;
    // MEGA signs in only through login(): this completes at once.
    QCoro::Task<> authenticate() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QString> uploadBackup(QString localFile) override;
    QCoro::Task<QList<CloudBackupFile>> listBackups() override;
    // Checks the size MEGA states for the node before the bytes are decrypted and written.
    QCoro::Task<> downloadBackup(QString id, QString destination) override;

private:
    struct Session
    {
        SecureBytes masterKey;
        QString sessionId;
    };

    // One command (its compact JSON); gives the first result of the answer.
    QCoro::Task<QJsonValue> apiCall(QByteArray command, QString sessionId = {});
    QCoro::Task<Session> openSession();
    QCoro::Task<QString> ensureBackupFolder(Session session);
    // An address MEGA hands out for a transfer; refused unless it is an absolute URL of the API's
    // own scheme (https in use), so that an answer cannot send the backup to a local file or host
    // scheme of its choosing.
    QString transferUrl(const QString &url) const;
    std::shared_ptr<HttpClient> client();

    Dependencies m_d;
    QString m_apiBaseUrl;
    std::shared_ptr<HttpClient> m_client;
    qint64 m_sequence;
};

#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

inline const Provider<MegaProvider> megaProviderProvider{[](Ref &ref) {
    return std::make_shared<MegaProvider>(MegaProvider::Dependencies{
        .store = &ref.read(cloudCredentialsStoreProvider),
        .worker = &ref.read(workerRunnerProvider),
        .clock = &ref.read(clockProvider),
    });
}};
