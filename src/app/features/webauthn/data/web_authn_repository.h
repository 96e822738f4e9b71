#pragma once

#include "core/network/http_client.h"
#include "features/webauthn/domain/passkey_credential.h"
#include "foundation/state/provider.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

// The first half of a ceremony: the server's options (re-encoded as JSON text) and the session
// that ties the second half to it.
struct PasskeyBeginResult
{
    QString optionsJson;
    QString sessionId;
};

struct PasskeyTokens
{
    QString accessToken;
    QString refreshToken;
};

// The server's passkey routes under "/api/webauthn". Every request reads the shared client (and
// the stored token) anew, so a changed server configuration applies to the next one. The account
// routes carry the bearer token when one is stored and go without one otherwise; the two sign-in
// routes never carry one.
class WebAuthnRepository : public std::enable_shared_from_this<WebAuthnRepository>
{
public:
    explicit WebAuthnRepository(ProviderContainer &container);
    virtual ~WebAuthnRepository() = default;

    QCoro::Task<PasskeyBeginResult> beginRegistration(QString name);
    // The new credential's id. An answer without "success": true is a PasskeyServerException
    // with the server's "message" ("unknown" without one).
    QCoro::Task<QString> completeRegistration(QString attestationJson, QString name, QString sessionId);
    // An answer without "success": true is an empty list.
    QCoro::Task<QList<PasskeyCredential>> listCredentials();
    QCoro::Task<> deleteCredential(QString credentialId);
    QCoro::Task<PasskeyBeginResult> beginLogin(std::optional<QString> email);
    // Any failed request is a PasskeyServerException with the server's "error", else
    // "invalid_passkey".
    QCoro::Task<PasskeyTokens> completeLogin(QString assertionJson, QString sessionId);

    // The configured server's address, whose host is the relying party when the options name
    // none and whose origin the client data carries. Virtual for tests that stand in a server
    // at another address than the one they listen on.
    virtual QUrl serverAddress() const;

private:
    std::shared_ptr<HttpClient> client() const;
    QCoro::Task<HttpRequestOptions> accountOptions();

    ProviderContainer &m_container;
};

inline const Provider<WebAuthnRepository> webAuthnRepositoryProvider{
    [](Ref &ref) { return std::make_shared<WebAuthnRepository>(ref.container()); }};
