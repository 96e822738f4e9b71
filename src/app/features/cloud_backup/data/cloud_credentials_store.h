#pragma once

#include "features/cloud_backup/domain/cloud_provider_type.h"
#include "features/cloud_backup/domain/oauth_tokens.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class KeychainBackend;

// The cloud sign-ins in the system keychain, one entry per provider type. Nothing is cached:
// every read goes to the keychain. An entry that cannot be decoded reads as absent and is left
// in place until the next sign-in replaces it; a failing keychain is not caught.
class CloudCredentialsStore
{
public:
    explicit CloudCredentialsStore(KeychainBackend &keychain) : m_keychain(keychain) {}

    QCoro::Task<> saveTokens(CloudProviderType type, OAuthTokens tokens);
    QCoro::Task<std::optional<OAuthTokens>> loadTokens(CloudProviderType type);
    QCoro::Task<> clear(CloudProviderType type);

    // The MEGA sign-in under "cloud_mega"; the master key already in MEGA's base64 form.
    QCoro::Task<> saveMegaSession(QString email, QString masterKey, QString sessionId);
    // The keys "email", "session_id" and "master_key", or absent as for loadTokens.
    QCoro::Task<std::optional<QMap<QString, QString>>> loadMegaSession();

private:
    KeychainBackend &m_keychain; // owned by the root container
};

#include "platform/keychain/secret_service_keychain.h"

inline const Provider<CloudCredentialsStore> cloudCredentialsStoreProvider{
    [](Ref &ref) { return std::make_shared<CloudCredentialsStore>(ref.read(keychainProvider)); }};
