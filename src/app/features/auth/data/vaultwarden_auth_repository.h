#pragma once

#include "core/network/http_client.h"
#include "features/auth/data/auth_repository.h"
#include "foundation/state/provider.h"
#include "platform/memory/secure_bytes.h"

#include <QPointer>

#include <functional>

#include "core/storage/secure_storage_service.h"

// The one client of the server's identity interface: prelogin, master-key derivation on a
// worker thread, the password grant with its device and second-factor fields, and what a
// later unlock needs in the settings store. Keeps no state of its own.
class VaultwardenAuthRepository : public AuthRepository
{
public:
    VaultwardenAuthRepository(ProviderContainer *container, SecureStorageService &storage);

    QCoro::Task<PreloginResponse> prelogin(QString email) override;
    QCoro::Task<LoginResponse> login(QString email, QString masterPassword, PreloginResponse prelogin) override;
    QCoro::Task<LoginResponse> loginWithTwoFactor(QString code, QString deviceIdentifier, QString email,
                                                  QString passwordHash, TwoFactorProvider provider, bool rememberDevice,
                                                  PreloginResponse prelogin) override;
    QCoro::Task<> logout() override;
    QCoro::Task<bool> verifyMasterPassword(QString masterPassword) override;
    QCoro::Task<bool> rederiveMasterKey(QString masterPassword) override;

    // Pure computations, exposed for tests. PBKDF2-HMAC-SHA256 (kdf 0) or Argon2id (kdf 1,
    // salt SHA-256 of the e-mail bytes); UnsupportedOperationError for any other kdf.
    static SecureBytes deriveMasterKey(const QByteArray &emailBytes, const PreloginResponse &params,
                                       const SecureBytes &passwordBytes);
    static QString deriveMasterPasswordHash(const SecureBytes &masterKey, const SecureBytes &passwordBytes);
    static QString generateUuidV4();
    static QString normalizeEmail(const QString &email) { return email.trimmed().toLower(); }

private:
    struct Derived
    {
        SecureBytes masterKey;
        QString passwordHash;
    };

    QCoro::Task<Derived> derive(QString email, PreloginResponse params, QString password, bool withHash);
    QCoro::Task<std::optional<SecureBytes>> deriveFromStore(QString masterPassword, QString *protectedUserKey);
    QString resolveBaseUrl() const;
    std::shared_ptr<HttpClient> buildHttpClient(const QString &baseUrl) const;
    QCoro::Task<QString> getOrCreateDeviceId();
    QCoro::Task<HttpResponse> postToken(QString baseUrl, QString email, QList<QPair<QString, QString>> fields);
    // Sends a password grant; a transport failure means no server, `throwMapped` may replace any
    // other failure; a granted answer is stored and returned.
    QCoro::Task<LoginResponse> grantTokens(QString email, QList<QPair<QString, QString>> fields,
                                           PreloginResponse prelogin,
                                           std::function<void(const HttpException &)> throwMapped);
    QCoro::Task<> storeSignIn(LoginResponse response, QString email, PreloginResponse prelogin);

    QPointer<ProviderContainer> m_container;
    SecureStorageService &m_storage;
};
