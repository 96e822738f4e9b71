#include "features/webauthn/domain/web_authn_service.h"

#include "core/crypto/crypto_primitives.h"
#include "features/webauthn/data/passkey_ceremony_json.h"

WebAuthnService::WebAuthnService(std::shared_ptr<WebAuthnRepository> repository,
                                 std::shared_ptr<PasskeyAuthenticator> authenticator)
    : m_repository(std::move(repository)), m_authenticator(std::move(authenticator))
{
}

bool WebAuthnService::isPlatformSupported() const
{
    return m_authenticator && m_authenticator->isAvailable();
}

QCoro::Task<QString> WebAuthnService::registerPasskey(QString name)
{
    if (!isPlatformSupported())
        throw PasskeyNotSupportedException();
    // Copies: the ceremony keeps its parts alive for as long as it runs.
    const auto repository = m_repository;
    const auto authenticator = m_authenticator;
    const PasskeyBeginResult begun = co_await repository->beginRegistration(name);
    PasskeyCreationOptions options = parsePasskeyCreationOptions(begun.optionsJson, repository->serverHost());
    const QByteArray clientData =
        passkeyClientDataJson(QStringLiteral("webauthn.create"), options.challenge, options.request.rpId);
    options.request.clientDataHash = sha256(clientData);
    std::optional<PasskeyAttestation> attestation;
    try {
        attestation = co_await authenticator->makeCredential(options.request);
    } catch (const PasskeyAuthenticatorError &failure) {
        using Kind = PasskeyAuthenticatorError::Kind;
        if (failure.kind() == Kind::Cancelled)
            throw PasskeyCancelledException();
        if (failure.kind() == Kind::DeviceNotSupported || failure.kind() == Kind::Unsupported)
            throw PasskeyNotSupportedException();
        throw;
    }
    const QString serialised = serialisedPasskeyAttestation(*attestation, clientData);
    const QString credentialId = co_await repository->completeRegistration(serialised, name, begun.sessionId);
    co_return credentialId;
}

QCoro::Task<PasskeyTokens> WebAuthnService::loginWithPasskey(std::optional<QString> email)
{
    if (!isPlatformSupported())
        throw PasskeyNotSupportedException();
    const auto repository = m_repository;
    const auto authenticator = m_authenticator;
    const PasskeyBeginResult begun = co_await repository->beginLogin(email);
    PasskeyRequestOptions options = parsePasskeyRequestOptions(begun.optionsJson, repository->serverHost());
    const QByteArray clientData =
        passkeyClientDataJson(QStringLiteral("webauthn.get"), options.challenge, options.request.rpId);
    options.request.clientDataHash = sha256(clientData);
    std::optional<PasskeyAssertion> assertion;
    try {
        assertion = co_await authenticator->getAssertion(options.request);
    } catch (const PasskeyAuthenticatorError &failure) {
        using Kind = PasskeyAuthenticatorError::Kind;
        if (failure.kind() == Kind::Cancelled)
            throw PasskeyCancelledException();
        if (failure.kind() == Kind::NoCredentials)
            throw PasskeyServerException(QStringLiteral("no_credentials"));
        if (failure.kind() == Kind::DeviceNotSupported)
            throw PasskeyNotSupportedException();
        throw;
    }
    const QString serialised = serialisedPasskeyAssertion(*assertion, clientData);
    const PasskeyTokens tokens = co_await repository->completeLogin(serialised, begun.sessionId);
    co_return tokens;
}

QCoro::Task<QList<PasskeyCredential>> WebAuthnService::list()
{
    const auto repository = m_repository;
    QList<PasskeyCredential> credentials = co_await repository->listCredentials();
    co_return credentials;
}

QCoro::Task<> WebAuthnService::remove(QString credentialId)
{
    const auto repository = m_repository;
    co_await repository->deleteCredential(credentialId);
}
