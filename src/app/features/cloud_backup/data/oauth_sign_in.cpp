#include "features/cloud_backup/data/oauth_sign_in.h"

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "platform/debug_log.h"

#include <QHostAddress>
#include <QOAuthHttpServerReplyHandler>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

namespace {

const QByteArray::Base64Options kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

[[noreturn]] void failSignIn(const QString &reason)
{
    throw CodedException(QStringLiteral("OAuth sign-in failed: ") + reason);
}

} // namespace

PkcePair PkcePair::generate()
{
    // 32 random bytes give the 43-character verifier RFC 7636 recommends.
    const QString verifier = QString::fromLatin1(randomBytes(32).toBase64(kBase64Url));
    return PkcePair{verifier, challengeFor(verifier)};
}

QString PkcePair::challengeFor(const QString &verifier)
{
    return QString::fromLatin1(sha256(verifier.toLatin1()).toBase64(kBase64Url));
}

QCoro::Task<OAuthGrant> OAuthSignIn::authorize(OAuthClientConfig config)
{
    if (config.clientId.isEmpty())
        failSignIn(QStringLiteral("no client id is configured for %1").arg(config.serviceName));

    // Listens on 127.0.0.1 only, on a port the system picks, for this one sign-in.
    QOAuthHttpServerReplyHandler listener;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        failSignIn(QStringLiteral("cannot listen for the browser's answer"));
    const QString redirectUri = listener.callback();

    const PkcePair pkce = PkcePair::generate();
    const QString state = QString::fromLatin1(randomBytes(16).toBase64(kBase64Url));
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
    url.setQuery(QString::fromLatin1(HttpClient::encodeForm(parameters)), QUrl::StrictMode);

    auto callback = qCoro(&listener, &QAbstractOAuthReplyHandler::callbackReceived, m_limits.browserWait);
    if (!m_browser.open(url))
        failSignIn(QStringLiteral("the browser could not be opened"));
    const std::optional<QVariantMap> answer = co_await callback;
    listener.close();
    if (!answer)
        failSignIn(QStringLiteral("no answer from the browser in time"));
    if (answer->value(QStringLiteral("state")).toString() != state)
        failSignIn(QStringLiteral("the answer does not belong to this sign-in"));
    const QString error = answer->value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        failSignIn(error);
    const QString code = answer->value(QStringLiteral("code")).toString();
    if (code.isEmpty())
        failSignIn(QStringLiteral("the answer carries no authorization code"));

    QCoro::Task<OAuthGrant> exchanging = requestTokens(config.tokenUrl, {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("code_verifier"), pkce.verifier},
    });
    const OAuthGrant grant = co_await exchanging;
    debugLog(QStringLiteral("[CloudBackup] signed in to %1").arg(config.serviceName));
    co_return grant;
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
    options.totalTimeoutMs = m_limits.receiveTimeoutMs;
    options.maxBodyBytes = qint64(1) << 20;
    const std::shared_ptr<HttpClient> client = HttpClient::create(options);
    QCoro::Task<HttpResponse> posting = client->postForm(tokenUrl.toString(QUrl::FullyEncoded), fields);
    const HttpResponse response = co_await posting;
    const QJsonObject json = response.jsonObject();
    OAuthGrant grant;
    grant.accessToken = JsonRead::text(json, "access_token");
    grant.refreshToken = JsonRead::text(json, "refresh_token");
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    if (expiresIn.isDouble())
        grant.expiresInSeconds = qint64(expiresIn.toDouble());
    else if (expiresIn.isString() && !expiresIn.toString().isEmpty()) {
        bool ok = false;
        const qint64 seconds = expiresIn.toString().toLongLong(&ok);
        if (ok)
            grant.expiresInSeconds = seconds;
    }
    co_return grant;
}
