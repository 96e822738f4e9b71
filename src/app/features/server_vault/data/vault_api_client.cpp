/*
 * Sends authenticated requests to the vault API and ties each to the sign-in it began under. A
 * request takes its token and cache owner from requireAccount, then goes out on a fresh client
 * whose interceptor calls tryRefreshToken for a new token. The methods are coroutines, so a
 * sign-out can happen at any co_await. They therefore note the storage's count of token removals
 * before waiting and compare it afterwards; a changed count drops the refreshed tokens or fails
 * with kSessionEndedCode. A new co_await between such a check and the step it guards would reopen
 * that gap.
 */
#include "features/server_vault/data/vault_api_client.h"

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/network/server_http_client.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/cache_owner_key.h"
#include "features/server_vault/data/trailing_slashes.h"
#include "features/server_vault/data/vault_auth_interceptor.h"
#include "features/vault/domain/vault_logging.h"

namespace {

// In seconds, and used only while there is no configuration; buildHttpClient multiplies by 1000,
// so 10 becomes 10000 ms.
constexpr int kDefaultConnectTimeoutSeconds = 10;
constexpr int kDefaultReceiveTimeoutSeconds = 60;
// The refresh request's own client; its time-outs are ours to choose.
constexpr int kRefreshConnectTimeoutMs = 10000;
constexpr int kRefreshReceiveTimeoutMs = 30000;

} // namespace

// The storage and the cache are held by reference and must outlive this object. `config` is kept
// as a function and called anew for each client, so a changed configuration applies from the next
// operation on.
VaultApiClient::VaultApiClient(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                               VaultCacheService &cache)
    : m_config(std::move(config)), m_storage(storage), m_cache(cache)
{
}

// The content type is set even when the request has no body.
HttpHeaders VaultApiClient::authHeaders(const QString &accessToken)
{
    return {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Content-Type", "application/json"}};
}

HttpRequest VaultApiClient::jsonRequest(const QString &accessToken, const QByteArray &method, const QString &path,
                                        const QByteArray &body)
{
    HttpRequest request;
    request.headers = authHeaders(accessToken);
    request.method = method;
    request.path = path;
    request.body = body;
    return request;
}

std::shared_ptr<HttpClient> VaultApiClient::buildHttpClient()
{
    // Calling an empty std::function throws, so it is tested first; having none counts as having
    // no configuration.
    const std::optional<ServerConfig> config = m_config ? m_config() : std::nullopt;
    HttpClientOptions options;
    options.baseUrl = withoutTrailingSlashes(config ? config->baseUrl() : QString());
    options.connectTimeoutMs = 1000 * (config ? config->connectTimeoutSeconds() : kDefaultConnectTimeoutSeconds);
    options.receiveTimeoutMs = 1000 * (config ? config->receiveTimeoutSeconds() : kDefaultReceiveTimeoutSeconds);
    auto client = createServerHttpClient(config, options);
    // A client made in one sign-in never takes a later sign-in's tokens for its requests.
    const quint64 session = m_storage.tokenRemovals();
    // The count is copied into the lambda and stays fixed for the client's life: made at count 3,
    // the client gets no new token once a sign-out has raised it to 4.
    client->addInterceptor(std::make_shared<VaultAuthInterceptor>(
        [this, session](QString baseUrl) { return tryRefreshToken(std::move(baseUrl), session); }));
    return client;
}

// Gives the new access token, or nothing when the session has ended, no refresh token is stored or
// the refresh failed. The arguments are taken by value because they must survive the suspensions.
// Failures inside the try block are logged and not passed on; one from reading the refresh token
// lies outside it and would reach the caller.
QCoro::Task<std::optional<QString>> VaultApiClient::tryRefreshToken(QString baseUrl, quint64 session)
{
    // Counted when the client was made: a sign-out at any later point ends this session.
    if (m_storage.tokenRemovals() != session)
        co_return std::nullopt;
    const std::optional<QString> refreshToken = co_await m_storage.getRefreshToken();
    if (!refreshToken)
        co_return std::nullopt;
    std::optional<QString> accessToken;
    QString failure;
    try {
        HttpClientOptions options;
        options.baseUrl = baseUrl;
        options.connectTimeoutMs = kRefreshConnectTimeoutMs;
        options.receiveTimeoutMs = kRefreshReceiveTimeoutMs;
        // No VaultAuthInterceptor is added to this client, so a 401 answer to the refresh itself
        // does not start another refresh.
        auto client = createServerHttpClient(m_config ? m_config() : std::nullopt, options);
        QList<QPair<QString, QString>> form;
        form.append({QString::fromLatin1("grant_type"), QString::fromLatin1("refresh_token")});
        form.append({QString::fromLatin1("refresh_token"), *refreshToken});
        form.append({QString::fromLatin1("client_id"), QString::fromLatin1("mobile")});
        form.append({QString::fromLatin1("scope"), QString::fromLatin1("api offline_access")});
        QCoro::Task<HttpResponse> request = client->postForm(QString::fromLatin1("/identity/connect/token"), form);
        const HttpResponse response = co_await request;
        const QJsonObject answer = response.jsonObject();
        const QJsonValue access = answer.value(QLatin1String("access_token"));
        const QJsonValue refresh = answer.value(QLatin1String("refresh_token"));
        if (!access.isString())
            throw JsonTypeError(QStringLiteral("token answer without access_token"));
        // The refresh token may be absent or null, but any other type fails the whole refresh
        // before anything is stored.
        if (!refresh.isString() && !refresh.isUndefined() && !refresh.isNull())
            throw JsonTypeError(QStringLiteral("token answer with a refresh_token that is not a text"));
        const QString newAccess = access.toString();
        // A server need not issue a new refresh token each time; the old one is then stored again
        // beside the new access token.
        const QString newRefresh = refresh.isString() ? refresh.toString() : *refreshToken;
        if (m_storage.tokenRemovals() != session) {
            // Signed out while the answer was on its way: its tokens belong to no session.
            qCInfo(lcVaultRepo).noquote() << "token refresh answered after sign-out; its tokens are dropped";
            co_return std::nullopt;
        }
        QCoro::Task<void> saved = m_storage.saveTokens(newAccess, newRefresh);
        co_await saved;
        // The check before saving cannot cover the save itself, which suspends. With session 3,
        // the count may be 3 before the write and 4 after it.
        if (m_storage.tokenRemovals() != session) {
            // Signed out while the keychain wrote them: the removal may have gone first, and the
            // tokens just written would sign the user back in.
            qCInfo(lcVaultRepo).noquote() << "signed out while a token refresh was stored; its tokens are removed";
            QCoro::Task<void> removed = m_storage.deleteTokens();
            co_await removed;
            co_return std::nullopt;
        }
        // Set only once the tokens are stored and the session still stands, so any exception
        // before this leaves it empty and leads to the warning below.
        accessToken = newAccess;
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!accessToken)
        qCWarning(lcVaultRepo).noquote() << "token refresh failed:" << failure;
    co_return accessToken;
}

QCoro::Task<CacheOwner> VaultApiClient::claimCacheOwner()
{
    // Counted before anything is read: a sign-out while this reads ends the sign-in it names.
    const quint64 signIn = m_storage.tokenRemovals();
    const std::optional<QString> email = co_await m_storage.getUserEmail();
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    const std::optional<ServerConfig> config = m_config ? m_config() : std::nullopt;
    const CacheOwnerAccount account{
        .accountId = accountIdOfAccessToken(token.value_or(QString())),
        .email = email.value_or(QString()),
        .internalUrl = config ? config->internalUrl().value_or(QString()) : QString(),
        .externalUrl = config ? config->externalUrl().value_or(QString()) : QString(),
    };
    // The count is part of the owner, so the same account signing out and in again gets an owner
    // with a different signIn.
    const CacheOwner owner{cacheOwnerKey(account), signIn};
    if (m_cache.holds(owner))
        co_return owner;
    // Nothing suspends between this check and the call to setOwner, so the cache is not pointed at
    // an account that signed out during the reads above.
    if (signIn != m_storage.tokenRemovals())
        throw CodedException(kSessionEndedCode);
    QCoro::Task<void> claimed = m_cache.setOwner(owner, formerCacheOwnerKeys(account));
    co_await claimed;
    co_return owner;
}

// Rethrows the failure to learn its type. `error` must hold an exception, as rethrowing a null
// pointer is undefined.
bool VaultApiClient::isUnreachable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        // Unknown counts as unreachable along with the failed connection and the two time-outs;
        // every other kind gives false.
        switch (e.kind()) {
        case HttpException::Kind::ConnectionError:
        case HttpException::Kind::ConnectTimeout:
        case HttpException::Kind::ReceiveTimeout:
        case HttpException::Kind::Unknown: return true;
        default: return false;
        }
    } catch (...) {
        // Not an HTTP failure: not a network failure either.
        return false;
    }
}

QCoro::Task<VaultAccount> VaultApiClient::requireAccount()
{
    // The token and the account of one sign-in: a sign-out in between ends the request here.
    const quint64 signIn = m_storage.tokenRemovals();
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    if (!token)
        throw CodedException(QStringLiteral("not_authenticated"));
    const CacheOwner owner = co_await claimCacheOwner();
    // Suppose the token was read at count 5 and the user then signed out and in as someone else.
    // The claim may return an owner with signIn 6, and failing here keeps the old token from being
    // paired with the new account.
    if (owner.signIn != signIn)
        throw CodedException(kSessionEndedCode);
    co_return VaultAccount{*token, owner};
}

// Goes through requireAccount, so it claims the cache too and can fail with kSessionEndedCode as
// well as "not_authenticated".
QCoro::Task<QString> VaultApiClient::requireToken()
{
    const VaultAccount account = co_await requireAccount();
    co_return account.token;
}

// Meant to be called again after a wait and before the store is touched; the result holds only
// until the caller next suspends.
void VaultApiClient::requireSignedIn(const CacheOwner &owner) const
{
    if (!m_cache.holds(owner))
        throw CodedException(kSessionEndedCode);
}

QCoro::Task<HttpResponse> VaultApiClient::callApi(QString token, const char *method, QString path, QByteArray body)
{
    // Held in the coroutine's frame so that the client lives until its answer has arrived.
    const std::shared_ptr<HttpClient> client = buildHttpClient();
    QCoro::Task<HttpResponse> sent = client->send(jsonRequest(token, method, path, body));
    co_return co_await sent;
}
