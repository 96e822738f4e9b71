/*
 * Carries the passkey requests to the server and turns its answers into typed results or
 * exceptions. Registration and sign-in each take two calls: the begin call yields options and a
 * session id, and the caller hands that id back with the authenticator's answer in the complete
 * call. The methods hold the shared client in a local for the whole request, and the account
 * routes then read the token from secure storage. How a refusal shows depends on the route: the
 * complete calls throw PasskeyServerException, while the listing comes back empty.
 */
#include "features/webauthn/data/web_authn_repository.h"

#include "core/network/api_answer.h"
#include "core/network/http_client_provider.h"
#include "core/network/json_read.h"
#include "core/storage/secure_storage_service.h"
#include "features/webauthn/domain/passkey_errors.h"

#include <QJsonArray>
#include <QUrl>

namespace {

const QString kWebAuthnBase = QStringLiteral("/api/webauthn");

// Any JSON value as JSON text; an absent one reads as null.
QString passkeyJsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar has no document of its own: encode it inside an array and take it out again.
    const QByteArray wrapped =
        QJsonDocument(QJsonArray{value.isUndefined() ? QJsonValue() : value}).toJson(QJsonDocument::Compact);
    // For the text abc the array is ["abc"]; without its first and last byte "abc" remains, quotes
    // included.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

PasskeyBeginResult readBeginAnswer(const HttpResponse &response)
{
    const QJsonObject answer = response.jsonObject();
    const QJsonValue session = answer.value(QLatin1String("sessionId"));
    // Checked at once, because the second half of the ceremony cannot be tied to the first without
    // it.
    if (!session.isString())
        throw JsonTypeError(QStringLiteral("sessionId is not a text"));
    // The options are not checked here. Missing ones become the text null, which the options
    // parsers refuse as not being a JSON object.
    return PasskeyBeginResult{passkeyJsonText(answer.value(QLatin1String("options"))), session.toString()};
}

// Tests the type only: a missing key fails, an empty text passes.
QString requiredPasskeyText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        throw JsonTypeError(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

// The reason a refused sign-in gives in its body, as text.
QString loginRefusalMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is no JSON object, an empty one included, leaves the error null and so ends in
    // the fallback text.
    const QJsonValue error = document.isObject() ? document.object().value(QLatin1String("error")) : QJsonValue();
    if (error.isUndefined() || error.isNull())
        return QStringLiteral("invalid_passkey");
    // An error that is not a text, such as an object with a code, is passed on as its JSON.
    return error.isString() ? error.toString() : passkeyJsonText(error);
}

QString messageText(const QJsonObject &answer)
{
    const QJsonValue message = answer.value(QLatin1String("message"));
    if (message.isUndefined() || message.isNull())
        return QStringLiteral("unknown");
    return message.isString() ? message.toString() : passkeyJsonText(message);
}

} // namespace

// The container is kept by reference and read on every request, so it has to outlive the
// repository.
WebAuthnRepository::WebAuthnRepository(ProviderContainer &container) : m_container(container) {}

std::shared_ptr<HttpClient> WebAuthnRepository::client() const
{
    // Shared ownership keeps the client alive while a request waits, even if the provider replaces
    // its client meanwhile.
    return m_container.read(httpClientProvider).shared_from_this();
}

QUrl WebAuthnRepository::serverAddress() const
{
    return QUrl(client()->options().baseUrl);
}

QCoro::Task<HttpRequestOptions> WebAuthnRepository::accountOptions()
{
    SecureStorageService &storage = m_container.read(secureStorageProvider);
    const std::optional<QString> token = co_await storage.getAccessToken();
    HttpRequestOptions options;
    // An empty stored token counts as none, so no bare "Bearer " header is sent.
    if (token && !token->isEmpty())
        options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
    co_return options;
}

// The name is taken by value because it is used after the first wait, when a caller's temporary
// string could be gone.
QCoro::Task<PasskeyBeginResult> WebAuthnRepository::beginRegistration(QString name)
{
    // Taken before the wait for the token, so the request goes to the client that was current when
    // the call began.
    auto http = client();
    const HttpRequestOptions options = co_await accountOptions();
    const QJsonObject body{{QStringLiteral("name"), name}};
    const HttpResponse response = co_await http->postJson(kWebAuthnBase + QStringLiteral("/register/begin"),
                                                          QJsonDocument(body), options);
    co_return readBeginAnswer(response);
}

QCoro::Task<QString> WebAuthnRepository::completeRegistration(QString attestationJson, QString name, QString sessionId)
{
    auto http = client();
    const HttpRequestOptions options = co_await accountOptions();
    // The attestation goes in as a text holding JSON, not as a nested object.
    const QJsonObject body{{QStringLiteral("sessionId"), sessionId},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("attestationResponse"), attestationJson}};
    const HttpResponse response = co_await http->postJson(kWebAuthnBase + QStringLiteral("/register/complete"),
                                                          QJsonDocument(body), options);
    const QJsonObject answer = ApiAnswer::required(response, "a passkey's registration").jsonObject();
    // Only the boolean true counts as success; 1 or the text "true" does not.
    if (answer.value(QLatin1String("success")) != QJsonValue(true))
        throw PasskeyServerException(messageText(answer));
    const QJsonValue data = answer.value(QLatin1String("data"));
    if (!data.isObject())
        throw JsonTypeError(QStringLiteral("data is not an object"));
    co_return requiredPasskeyText(data.toObject(), "credentialId");
}

QCoro::Task<QList<PasskeyCredential>> WebAuthnRepository::listCredentials()
{
    auto http = client();
    const HttpRequestOptions options = co_await accountOptions();
    const HttpResponse response = co_await http->get(kWebAuthnBase + QStringLiteral("/credentials"), options);
    const QJsonObject answer = response.jsonObject();
    QList<PasskeyCredential> credentials;
    // Tested before "data", so a refusal without any data gives the empty list and not a type
    // error.
    if (answer.value(QLatin1String("success")) != QJsonValue(true))
        co_return credentials;
    const QJsonValue data = answer.value(QLatin1String("data"));
    if (!data.isObject())
        throw JsonTypeError(QStringLiteral("data is not an object"));
    // One malformed record fails the whole call; no partial list is returned.
    for (const QJsonValue &record : JsonRead::list(data.toObject(), "credentials")) {
        if (!record.isObject())
            throw JsonTypeError(QStringLiteral("credential record is not an object"));
        credentials.append(PasskeyCredential::fromJson(record.toObject()));
    }
    co_return credentials;
}

QCoro::Task<> WebAuthnRepository::deleteCredential(QString credentialId)
{
    auto http = client();
    const HttpRequestOptions options = co_await accountOptions();
    // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb" and cannot change the
    // route.
    const QString path = kWebAuthnBase + QStringLiteral("/credentials/")
                         + QString::fromLatin1(QUrl::toPercentEncoding(credentialId));
    const HttpResponse response = co_await http->deleteJson(path, {}, options);
    ApiAnswer::required(response, "deleting a passkey");
}

QCoro::Task<PasskeyBeginResult> WebAuthnRepository::beginLogin(std::optional<QString> email)
{
    auto http = client();
    QJsonObject body;
    // Without an address the key is left out altogether, not sent as null.
    if (email)
        body.insert(QStringLiteral("email"), *email);
    const HttpResponse response = co_await http->postJson(kWebAuthnBase + QStringLiteral("/login/begin"),
                                                          QJsonDocument(body));
    co_return readBeginAnswer(response);
}

QCoro::Task<PasskeyTokens> WebAuthnRepository::completeLogin(QString assertionJson, QString sessionId)
{
    auto http = client();
    const QJsonObject body{{QStringLiteral("sessionId"), sessionId},
                           {QStringLiteral("assertionResponse"), assertionJson}};
    // Declared outside the try block so that the answer is read after it. A malformed answer to a
    // successful request then surfaces as a JsonTypeError and is not taken for a refused passkey.
    std::optional<HttpResponse> response;
    try {
        response = co_await http->postJson(kWebAuthnBase + QStringLiteral("/login/complete"), QJsonDocument(body));
    } catch (const HttpException &failure) {
        throw PasskeyServerException(loginRefusalMessage(failure.body()));
    }
    const QJsonObject answer = response->jsonObject();
    // Both tokens must be texts; if either is missing the call throws, so a caller never gets half
    // a pair.
    co_return PasskeyTokens{requiredPasskeyText(answer, "access_token"), requiredPasskeyText(answer, "refresh_token")};
}
