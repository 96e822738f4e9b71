#include "features/webauthn/domain/web_authn_service.h"

#include "core/crypto/crypto_primitives.h"
#include "features/webauthn/data/passkey_ceremony_json.h"

namespace {

// One call of the authenticator; while the key wants its PIN and the user gives one, the call
// runs again with it. A blocked PIN, or a PIN wanted where nobody can be asked, ends the
// ceremony; so does a cancelled prompt.
template<typename Result, typename Request>
QCoro::Task<Result> callAskingForPin(std::shared_ptr<PasskeyAuthenticator> authenticator,
                                     std::shared_ptr<PasskeyPinPrompt> prompt, Request request,
                                     QCoro::Task<Result> (PasskeyAuthenticator::*call)(Request))
{
    using Kind = PasskeyAuthenticatorError::Kind;
    for (;;) {
        PasskeyPinQuestion question;
        try {
            QCoro::Task<Result> calling = ((*authenticator).*call)(request);
            Result result = co_await calling;
            co_return result;
        } catch (const PasskeyAuthenticatorError &failure) {
            if (failure.kind() == Kind::PinBlocked)
                throw PasskeyPinBlockedException();
            if (!prompt || (failure.kind() != Kind::PinRequired && failure.kind() != Kind::PinInvalid))
                throw;
            question = PasskeyPinQuestion{failure.kind() == Kind::PinInvalid, failure.retriesLeft()};
        }
        QCoro::Task<std::optional<SecureBytes>> asking = prompt->askPin(question);
        std::optional<SecureBytes> pin = co_await asking;
        if (!pin || pin->isEmpty())
            throw PasskeyCancelledException();
        // The wrong PIN before it is zero-filled as it is replaced.
        request.pin = std::move(*pin);
    }
}

} // namespace

WebAuthnService::WebAuthnService(std::shared_ptr<WebAuthnRepository> repository,
                                 std::shared_ptr<PasskeyAuthenticator> authenticator,
                                 std::shared_ptr<PasskeyPinPrompt> pinPrompt)
    : m_repository(std::move(repository)), m_authenticator(std::move(authenticator)), m_pinPrompt(std::move(pinPrompt))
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
    const auto pinPrompt = m_pinPrompt;
    const PasskeyBeginResult begun = co_await repository->beginRegistration(name);
    const QUrl server = repository->serverAddress();
    PasskeyCreationOptions options = parsePasskeyCreationOptions(begun.optionsJson, server.host(QUrl::FullyEncoded));
    const QByteArray clientData = passkeyClientDataJson(QStringLiteral("webauthn.create"), options.challenge,
                                                        passkeyOrigin(server));
    options.request.clientDataHash = sha256(clientData);
    std::optional<PasskeyAttestation> attestation;
    try {
        QCoro::Task<PasskeyAttestation> creating = callAskingForPin<PasskeyAttestation, PasskeyCreationRequest>(
            authenticator, pinPrompt, options.request, &PasskeyAuthenticator::makeCredential);
        attestation = co_await creating;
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
    const auto pinPrompt = m_pinPrompt;
    const PasskeyBeginResult begun = co_await repository->beginLogin(email);
    const QUrl server = repository->serverAddress();
    PasskeyRequestOptions options = parsePasskeyRequestOptions(begun.optionsJson, server.host(QUrl::FullyEncoded));
    const QByteArray clientData = passkeyClientDataJson(QStringLiteral("webauthn.get"), options.challenge,
                                                        passkeyOrigin(server));
    options.request.clientDataHash = sha256(clientData);
    std::optional<PasskeyAssertion> assertion;
    try {
        QCoro::Task<PasskeyAssertion> asserting = callAskingForPin<PasskeyAssertion, PasskeyAssertionRequest>(
            authenticator, pinPrompt, options.request, &PasskeyAuthenticator::getAssertion);
        assertion = co_await asserting;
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
