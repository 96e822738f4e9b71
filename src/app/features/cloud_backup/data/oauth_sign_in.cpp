/*
 * Obtains tokens from an OAuth service, first through the browser and later with a refresh token.
 * authorize() opens a loopback listener, sends the user to the service and suspends until the
 * listener reports an answer, the wait runs out or cancel() steps in; given a valid answer, it
 * trades the code for tokens. Both grants end in requestTokens(). m_browserWaits links the two
 * sides by service name: authorize() enters its listener and a shared flag, and cancel() takes
 * them out.
 */
#include "features/cloud_backup/data/oauth_sign_in.h"

#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"
#include "core/network/http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "foundation/coro/next_emission.h"

#include <QHostAddress>
#include <QUrlQuery>

namespace {

const QByteArray::Base64Options kPkceBase64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

[[noreturn]] void failOAuthSignIn(const QString &reason)
{
    throw DetailedException(QStringLiteral("oauth_sign_in_failed"), reason);
}

} // namespace

PkcePair PkcePair::generate()
{
    // 32 random bytes give the 43-character verifier RFC 7636 recommends.
    const QString verifier = QString::fromLatin1(randomBytes(32).toBase64(kPkceBase64Options));
    return PkcePair{verifier, challengeFor(verifier)};
}

QString PkcePair::challengeFor(const QString &verifier)
{
    // The SHA-256 digest is 32 bytes as well, so the challenge is 43 characters long. toLatin1()
    // loses nothing here, because a base64url verifier is pure ASCII.
    return QString::fromLatin1(sha256(verifier.toLatin1()).toBase64(kPkceBase64Options));
}

QCoro::Task<OAuthGrant> OAuthSignIn::authorize(OAuthClientConfig config)
{
    if (config.clientId.isEmpty())
        failOAuthSignIn(QStringLiteral("no client id is configured for %1").arg(config.serviceName));

    // Listens on 127.0.0.1 only, on a port the system picks, for this one sign-in.
    QOAuthHttpServerReplyHandler listener(QHostAddress(QHostAddress::LocalHost), 0);
    if (!listener.isListening())
        failOAuthSignIn(QStringLiteral("cannot listen for the browser's answer"));
    if (!m_callbackText.isEmpty())
        listener.setCallbackText(m_callbackText);
    // Read once the port is known. The token request repeats this exact string, as OAuth demands
    // that both match.
    const QString redirectUri = listener.callback();

    const PkcePair pkce = PkcePair::generate();
    // 16 random bytes give 22 characters, which the answer must bring back unchanged.
    const QString state = QString::fromLatin1(randomBytes(16).toBase64(kPkceBase64Options));
    QList<QPair<QString, QString>> parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), config.scopes.join(QLatin1Char(' '))},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), pkce.challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    parameters.append(config.authorizeExtras);
    QUrl url = config.authorizeUrl;
    // setQuery() replaces a query the configured address already has, so further parameters have
    // to come in through authorizeExtras.
    url.setQuery(QString::fromLatin1(HttpClient::encodeForm(parameters)), QUrl::StrictMode);

    if (!m_browser.open(url))
        failOAuthSignIn(QStringLiteral("the browser could not be opened"));
    // The listener answers only from the event loop, which has not run since the browser was
    // asked: the wait below cannot miss the answer.
    const auto cancelled = std::make_shared<bool>(false);
    m_browserWaits.insert(config.serviceName, BrowserWait{&listener, cancelled});
    NextEmission callback(static_cast<QAbstractOAuthReplyHandler *>(&listener),
                          &QAbstractOAuthReplyHandler::callbackReceived, m_limits.browserWait);
    const std::optional<QVariantMap> answer = co_await callback;
    // Closed before the checks, so that the failures below do not leave the port open.
    listener.close();
    // Compares the flag's identity, since a newer sign-in for the same service may have replaced
    // the entry, which must then stay. After cancel() the entry is gone and value() gives a null
    // pointer, which does not match.
    if (m_browserWaits.value(config.serviceName).cancelled == cancelled)
        m_browserWaits.remove(config.serviceName);
    // Comes first because cancel() wakes the wait with an empty map, which would otherwise fail
    // the state check and report the wrong reason.
    if (*cancelled)
        failOAuthSignIn(QStringLiteral("cancelled"));
    if (!answer)
        failOAuthSignIn(QStringLiteral("no answer from the browser in time"));
    // Checked before the error and the code, so that nothing from a foreign answer is used or
    // reported.
    if (answer->value(QStringLiteral("state")).toString() != state)
        failOAuthSignIn(QStringLiteral("the answer does not belong to this sign-in"));
    const QString error = answer->value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        failOAuthSignIn(error);
    const QString code = answer->value(QStringLiteral("code")).toString();
    if (code.isEmpty())
        failOAuthSignIn(QStringLiteral("the answer carries no authorization code"));

    QCoro::Task<OAuthGrant> exchanging = requestTokens(
        config.tokenUrl, {
                             {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("redirect_uri"), redirectUri},
                             {QStringLiteral("client_id"), config.clientId},
                             {QStringLiteral("code_verifier"), pkce.verifier},
                         });
    co_return co_await exchanging;
}

void OAuthSignIn::cancel(const QString &serviceName)
{
    // take() removes the entry, so a second call finds none. The QPointer is null both for an
    // unknown service and for a listener already destroyed.
    const BrowserWait wait = m_browserWaits.take(serviceName);
    if (!wait.listener)
        return;
    *wait.cancelled = true;
    wait.listener->close();
    // Wakes the waiting sign-in with no answer of the browser's; it sees the flag.
    Q_EMIT wait.listener->callbackReceived(QVariantMap());
}

QCoro::Task<OAuthGrant> OAuthSignIn::refresh(OAuthClientConfig config, QString refreshToken)
{
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), config.clientId},
    };
    if (!config.scopes.isEmpty())
        fields.append({QStringLiteral("scope"), config.scopes.join(QLatin1Char(' '))});
    QCoro::Task<OAuthGrant> refreshing = requestTokens(config.tokenUrl, std::move(fields));
    co_return co_await refreshing;
}

QCoro::Task<OAuthGrant> OAuthSignIn::requestTokens(QUrl tokenUrl, QList<QPair<QString, QString>> fields)
{
    HttpClientOptions options;
    options.connectTimeoutMs = m_limits.connectTimeoutMs;
    options.receiveTimeoutMs = m_limits.receiveTimeoutMs;
    // The total equals the receive limit, so by default a token request has 60 seconds from start
    // to end, however steadily its answer arrives.
    options.totalTimeoutMs = m_limits.receiveTimeoutMs;
    options.maxBodyBytes = qint64(1) << 20;
    const std::shared_ptr<HttpClient> client = HttpClient::create(options);
    QCoro::Task<HttpResponse> posting = client->postForm(tokenUrl.toString(QUrl::FullyEncoded), fields);
    const HttpResponse response = co_await posting;
    co_return CloudAnswer::oauthGrant(response.body);
}
