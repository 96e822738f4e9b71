/*
 * Runs registration and sign-in in the same order: the repository supplies options, the
 * authenticator answers them, and the serialised answer goes back with the session id. askTheKey
 * builds and hashes the client data, and callAskingForPin repeats the authenticator call while a
 * PIN is wanted. Authenticator errors become coded exceptions on the way out, the shared ones in
 * askTheKey and those of one ceremony in its own method. Listing and deleting go straight to the
 * repository.
 */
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
    // Each turn is one attempt, and only a result or an exception leaves the loop. For example,
    // PinRequired asks with wrongPin false; if that PIN fails with PinInvalid and 2 tries left,
    // the next question is {true, 2}.
    for (;;) {
        // Declared outside the try because C++ forbids co_await inside a catch handler: the
        // handler only fills in the question, and the prompt is awaited after it.
        PasskeyPinQuestion question;
        try {
            QCoro::Task<Result> calling = ((*authenticator).*call)(request);
            Result result = co_await calling;
            co_return result;
        } catch (const PasskeyAuthenticatorError &failure) {
            if (failure.kind() == Kind::PinBlocked)
                throw PasskeyPinBlockedException();
            // Without a prompt even the two PIN kinds are rethrown unchanged, as is every kind
            // that a PIN cannot solve; askTheKey sorts them further.
            if (!prompt || (failure.kind() != Kind::PinRequired && failure.kind() != Kind::PinInvalid))
                throw;
            question = PasskeyPinQuestion{failure.kind() == Kind::PinInvalid, failure.retriesLeft()};
        }
        QCoro::Task<std::optional<SecureBytes>> asking = prompt->askPin(question);
        std::optional<SecureBytes> pin = co_await asking;
        // An empty PIN counts as a cancel, so it is not sent to the key.
        if (!pin || pin->isEmpty())
            throw PasskeyCancelledException();
        // The wrong PIN before it is zero-filled as it is replaced.
        request.pin = std::move(*pin);
    }
}

// The key's part of either ceremony: the client data over the server's challenge, and the key's
// answer over its hash. A cancelled ceremony and a key that cannot take part end both ceremonies
// alike; the other failures are the caller's to read.
template<typename Result, typename Options>
QCoro::Task<std::pair<Result, QByteArray>> askTheKey(
    std::shared_ptr<PasskeyAuthenticator> authenticator, std::shared_ptr<PasskeyPinPrompt> prompt, Options options,
    QString clientDataType, QUrl server, QCoro::Task<Result> (PasskeyAuthenticator::*call)(decltype(Options::request)))
{
    // These exact bytes are hashed for the key and also returned, because the server checks the
    // signature against their hash; JSON built a second time might differ.
    const QByteArray clientData = passkeyClientDataJson(clientDataType, options.challenge, passkeyOrigin(server));
    options.request.clientDataHash = sha256(clientData);
    try {
        QCoro::Task<Result> asking = callAskingForPin<Result, decltype(Options::request)>(
            std::move(authenticator), std::move(prompt), std::move(options.request), call);
        Result result = co_await asking;
        co_return std::pair<Result, QByteArray>(std::move(result), clientData);
    } catch (const PasskeyAuthenticatorError &failure) {
        using Kind = PasskeyAuthenticatorError::Kind;
        // This covers a cancel reported by the authenticator. A cancelled PIN prompt already
        // throws PasskeyCancelledException, which this handler does not catch and so passes
        // through.
        if (failure.kind() == Kind::Cancelled)
            throw PasskeyCancelledException();
        if (failure.kind() == Kind::DeviceNotSupported)
            throw PasskeyNotSupportedException();
        throw;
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
    // Also false for an object made with the protected default constructor, whose pointers are
    // null.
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
    // Declared outside the try so that the answer is sent after it; the handler below therefore
    // sees only failures of the key's part, not those of completeRegistration.
    std::optional<std::pair<PasskeyAttestation, QByteArray>> attested;
    try {
        // The host is taken fully encoded, so a non-ASCII domain reaches the parser in its ASCII
        // form.
        auto creating = askTheKey<PasskeyAttestation>(
            authenticator, pinPrompt, parsePasskeyCreationOptions(begun.optionsJson, server.host(QUrl::FullyEncoded)),
            QStringLiteral("webauthn.create"), server, &PasskeyAuthenticator::makeCredential);
        attested = co_await creating;
    } catch (const PasskeyAuthenticatorError &failure) {
        // Only registration translates this kind; sign-in lets it through as it is.
        if (failure.kind() == PasskeyAuthenticatorError::Kind::Unsupported)
            throw PasskeyNotSupportedException();
        throw;
    }
    // The pair holds the key's answer first and the client data bytes second; the server needs
    // both to check the signature.
    const QString serialised = serialisedPasskeyAttestation(attested->first, attested->second);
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
    std::optional<std::pair<PasskeyAssertion, QByteArray>> asserted;
    try {
        auto asserting = askTheKey<PasskeyAssertion>(
            authenticator, pinPrompt, parsePasskeyRequestOptions(begun.optionsJson, server.host(QUrl::FullyEncoded)),
            QStringLiteral("webauthn.get"), server, &PasskeyAuthenticator::getAssertion);
        asserted = co_await asserting;
    } catch (const PasskeyAuthenticatorError &failure) {
        // Callers get the same exception type as for a refusal by the server, with
        // "no_credentials" as its message.
        if (failure.kind() == PasskeyAuthenticatorError::Kind::NoCredentials)
            throw PasskeyServerException(QStringLiteral("no_credentials"));
        throw;
    }
    const QString serialised = serialisedPasskeyAssertion(asserted->first, asserted->second);
    const PasskeyTokens tokens = co_await repository->completeLogin(serialised, begun.sessionId);
    co_return tokens;
}

QCoro::Task<QList<PasskeyCredential>> WebAuthnService::list()
{
    // The local copy keeps the repository alive through the wait, even if the service is destroyed
    // meanwhile.
    const auto repository = m_repository;
    QList<PasskeyCredential> credentials = co_await repository->listCredentials();
    co_return credentials;
}

QCoro::Task<> WebAuthnService::remove(QString credentialId)
{
    const auto repository = m_repository;
    co_await repository->deleteCredential(credentialId);
}
