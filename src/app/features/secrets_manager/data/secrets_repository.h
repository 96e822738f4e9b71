#pragma once

#include <memory>

#include "core/crypto/vault_crypto_service.h"
#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "features/secrets_manager/domain/secrets_models.h"
#include "platform/clock/clock.h"

#include <QCoro/QCoroTask>

// The server's secrets-manager routes. What the user types (secret key, value, note, project
// name) travels encrypted under the user key; account names, project ids and dates are plain.
class SecretsRepository
{
public:
    // `clock` dates a project the server sends without its date: the time it was read.
    SecretsRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage, VaultCryptoService &crypto,
                      Clock &clock);

    QCoro::Task<QList<Secret>> listSecrets(std::optional<QString> projectId);
    QCoro::Task<Secret> createSecret(QString key, std::optional<QString> note, std::optional<QString> projectId,
                                     QString value);
    QCoro::Task<Secret> updateSecret(QString id, QString key, std::optional<QString> note,
                                     std::optional<QString> projectId, QString value);
    QCoro::Task<> deleteSecret(QString id);

    QCoro::Task<QList<SecretsProject>> listProjects();
    QCoro::Task<SecretsProject> createProject(QString name);
    QCoro::Task<SecretsProject> updateProject(QString id, QString name);
    QCoro::Task<> deleteProject(QString id);

    QCoro::Task<QList<MachineAccount>> listMachineAccounts();
    QCoro::Task<MachineAccountWithToken> createMachineAccount(std::optional<QDateTime> expiry, QString name,
                                                              QStringList projectIds);
    QCoro::Task<MachineAccount> updateMachineAccount(bool disabled, QString id);
    QCoro::Task<> deleteMachineAccount(QString id);

    // "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC, as the server reads an expiry.
    static QString expiryText(const QDateTime &expiry);

private:
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, QJsonObject body);
    QCoro::Task<QJsonArray> fetchList(QString path, QUrlQuery query = {});
    QCoro::Task<Secret> decryptSecret(QJsonObject json);
    QCoro::Task<SecretsProject> decryptProject(QJsonObject json);
    QCoro::Task<QJsonObject> encryptSecret(QString key, QString value, std::optional<QString> note);

    std::shared_ptr<HttpClient> m_client;
    SecureStorageService &m_storage;
    VaultCryptoService &m_crypto;
    Clock &m_clock;
    // Expires with the repository: a request still running when its container is dropped must not
    // come back into it (the answer is then refused instead of decrypted with freed keys).
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

inline const Provider<SecretsRepository> secretsRepositoryProvider{[](Ref &ref) {
    return std::make_shared<SecretsRepository>(ref.watch(httpClientProvider).shared_from_this(),
                                               ref.watch(secureStorageProvider), ref.watch(vaultCryptoServiceProvider),
                                               ref.watch(clockProvider));
}};
