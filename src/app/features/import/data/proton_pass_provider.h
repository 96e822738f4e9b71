#pragma once

#include "features/import/domain/third_party_vault_provider.h"

#include <QString>

#include <memory>

class Clock;
class HttpClient;
class KeychainBackend;
class ThirdPartyPrompts;
class WorkerRunner;

inline const QString kProtonAccessTokenKey = QStringLiteral("proton_access_token");
inline const QString kProtonRefreshTokenKey = QStringLiteral("proton_refresh_token");
inline const QString kProtonKeyPassphraseKey = QStringLiteral("proton_key_passphrase");
inline const QString kProtonPrivateKeyKey = QStringLiteral("proton_private_key");

inline constexpr char kProtonPassApiRoot[] = "https://pass.proton.me/api";

// The Proton Pass source: signs in to the account with SRP-6a, keeps the tokens and the account's
// locked private key with its passphrase in the system keychain, and reads the items of every
// vault, opening the vault keys with OpenPGP and the items with AES-256-GCM.
class ProtonPassProvider : public ThirdPartyVaultProvider
{
public:
    // Bounds of every request to the service.
    struct Limits
    {
        int connectMs = 15000;
        int receiveMs = 30000;
        int totalMs = 120000;
        qint64 maxBodyBytes = qint64(64) << 20; // a large vault's item list
    };
    // Services of the root container, which outlives the source.
    struct Dependencies
    {
        KeychainBackend *keychain = nullptr;
        ThirdPartyPrompts *prompts = nullptr;
        WorkerRunner *worker = nullptr;
        const Clock *clock = nullptr;
        QString apiRoot = QString::fromLatin1(kProtonPassApiRoot);
        Limits limits;
    };
    explicit ProtonPassProvider(Dependencies dependencies);
    ~ProtonPassProvider() override;

    ThirdPartyProviderType type() const override { return ThirdPartyProviderType::ProtonPass; }
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<> connect(QPointer<QObject> context) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<QList<VaultItem>> loadItems() override;
    int unreadableInLastLoad() const override { return m_unreadable; }

    // Signs in with the e-mail (as the SRP user name, unchanged) and the password, then stores the
    // key material. Fails with the service's or the network's error; after a failure while the
    // key material is fetched, the tokens stay stored.
    QCoro::Task<> srpAuth(QString email, QString password);

private:
    std::shared_ptr<HttpClient> httpClient();
    QCoro::Task<> setupUserKey(QString password, QString accessToken);
    QCoro::Task<QString> validAccessToken();

    Dependencies m_d;
    std::shared_ptr<HttpClient> m_client;
    int m_unreadable = 0;
};
