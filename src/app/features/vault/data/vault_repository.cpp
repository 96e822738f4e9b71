#include "features/vault/data/vault_repository.h"

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/network/server_http_client.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/refused_writes.h"
#include "features/vault/data/sync_fetch_failure.h"
#include "features/vault/data/vault_auth_interceptor.h"
#include "features/vault/domain/vault_logging.h"
#include "platform/worker/worker_runner.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

constexpr int kDefaultConnectTimeoutSeconds = 10;
constexpr int kDefaultReceiveTimeoutSeconds = 60;
// The refresh request's own client; its time-outs are ours to choose.
constexpr int kRefreshConnectTimeoutMs = 10000;
constexpr int kRefreshReceiveTimeoutMs = 30000;

QString stripTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// A queued write whose failure may pass with time stays queued, and so do the writes after it:
// an edit reported saved must not be lost because the server was briefly unwell.
bool keepsQueuedWrite(const HttpException &e)
{
    if (e.kind() != HttpException::Kind::BadResponse)
        return true;
    const int status = e.status();
    return status < 400 || status >= 500 || status == 401 || status == 408 || status == 429;
}

} // namespace

VaultRepository::VaultRepository(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                                 VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                                 WorkerRunner &answerWorkers)
    : m_config(std::move(config)), m_storage(storage), m_crypto(crypto), m_cache(cache), m_workers(workers),
      m_answerWorkers(answerWorkers)
{
}

HttpHeaders VaultRepository::authHeaders(const QString &accessToken)
{
    return {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Content-Type", "application/json"}};
}

HttpRequest VaultRepository::jsonRequest(const QString &accessToken, const QByteArray &method, const QString &path,
                                         const QByteArray &body)
{
    HttpRequest request;
    request.headers = authHeaders(accessToken);
    request.method = method;
    request.path = path;
    request.body = body;
    return request;
}

std::shared_ptr<HttpClient> VaultRepository::buildHttpClient()
{
    const std::optional<ServerConfig> config = m_config ? m_config() : std::nullopt;
    HttpClientOptions options;
    options.baseUrl = stripTrailingSlashes(config ? config->baseUrl() : QString());
    options.connectTimeoutMs = 1000 * (config ? config->connectTimeoutSeconds() : kDefaultConnectTimeoutSeconds);
    options.receiveTimeoutMs = 1000 * (config ? config->receiveTimeoutSeconds() : kDefaultReceiveTimeoutSeconds);
    auto client = createServerHttpClient(config, options);
    client->addInterceptor(std::make_shared<VaultAuthInterceptor>(
        [this](QString baseUrl) { return tryRefreshToken(std::move(baseUrl)); }));
    return client;
}

QCoro::Task<std::optional<QString>> VaultRepository::tryRefreshToken(QString baseUrl)
{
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
        if (!refresh.isString() && !refresh.isUndefined() && !refresh.isNull())
            throw JsonTypeError(QStringLiteral("token answer with a refresh_token that is not a text"));
        const QString newAccess = access.toString();
        const QString newRefresh = refresh.isString() ? refresh.toString() : *refreshToken;
        QCoro::Task<void> saved = m_storage.saveTokens(newAccess, newRefresh);
        co_await saved;
        accessToken = newAccess;
    } catch (const std::exception &e) {
        failure = displayTextOf(e);
    }
    if (!accessToken)
        qCWarning(lcVaultRepo).noquote() << "token refresh failed:" << failure;
    co_return accessToken;
}

QCoro::Task<void> VaultRepository::claimCacheOwner()
{
    const std::optional<QString> email = co_await m_storage.getUserEmail();
    const std::optional<ServerConfig> config = m_config ? m_config() : std::nullopt;
    const auto url = [](const std::optional<QString> &text) {
        return stripTrailingSlashes(text.value_or(QString()).trimmed());
    };
    // The account and both addresses of its server, hashed: the cache file names neither.
    const QString identity = email.value_or(QString()).trimmed().toLower() + QLatin1Char('\n')
                             + url(config ? config->internalUrl() : std::nullopt) + QLatin1Char('\n')
                             + url(config ? config->externalUrl() : std::nullopt);
    m_cache.setOwner(QString::fromLatin1(sha256(identity.toUtf8()).toHex()));
}

bool VaultRepository::isUnreachable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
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

QCoro::Task<VaultRepository::ParsedAnswer> VaultRepository::parseAnswer(QByteArray json)
{
    // A vault is megabytes of JSON: decode and read it on a worker.
    QCoro::Task<ParsedAnswer> parsed = m_answerWorkers.run([json = std::move(json)] {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw JsonFormatError(QStringLiteral("Sync answer is not a JSON object"));
        ParsedAnswer answer;
        answer.response = SyncResponse::fromJson(doc.object(), answer.cipherObjects);
        return answer;
    });
    co_return co_await parsed;
}

QCoro::Task<SyncResult> VaultRepository::sync()
{
    try {
        co_return co_await syncOnce();
    } catch (const CodedException &e) {
        // A damaged cache file would fail every sync from now on: it is rebuilt below.
        if (e.code() != QLatin1String("storage_corrupt"))
            throw;
        qCWarning(lcVaultRepo).noquote() << "sync cache damaged:" << displayTextOf(e);
    }
    const VaultCacheService::Rebuild rebuilt = co_await m_cache.rebuildDamaged();
    SyncResult result = co_await syncOnce();
    if (rebuilt.writesLost)
        result.notices.append(QStringLiteral("sync_cache_writes_lost"));
    co_return result;
}

QCoro::Task<SyncResult> VaultRepository::syncOnce()
{
    const quint64 session = m_session;
    const std::optional<QString> token = co_await m_storage.getAccessToken();
    if (!token)
        throw CodedException(QStringLiteral("not_authenticated"));
    co_await claimCacheOwner();
    const std::shared_ptr<HttpClient> client = buildHttpClient();
    co_await flushWriteQueue(*client, *token);

    QByteArray body;
    std::exception_ptr fetchError;
    bool foreign = false;
    QElapsedTimer waited;
    waited.start();
    try {
        HttpRequestOptions options;
        options.headers = authHeaders(*token);
        options.query.addQueryItem(QStringLiteral("excludeDomains"), QStringLiteral("true"));
        // A server assembles a big vault's answer before it sends a byte of it.
        options.firstByteTimeoutMs = std::max(client->options().receiveTimeoutMs, m_syncFirstByteFloorMs);
        const HttpResponse response = co_await client->get(QStringLiteral("/api/sync"), options);
        foreign = SyncFetch::isForeignAnswer(response);
        if (foreign)
            throw CodedException(SyncFetch::unrecognisedCode);
        body = response.body;
    } catch (const HttpException &e) {
        foreign = SyncFetch::isForeignAnswer(e);
        fetchError = std::current_exception();
    } catch (...) {
        fetchError = std::current_exception();
    }
    if (fetchError) {
        SyncFetch::log(fetchError, waited.elapsed());
        if (foreign || isUnreachable(fetchError)) {
            std::optional<SyncResult> offline = co_await syncFromCache(session);
            if (offline) {
                if (foreign)
                    offline->notices.append(SyncFetch::unrecognisedCode);
                co_return std::move(*offline);
            }
        }
        std::rethrow_exception(SyncFetch::named(fetchError, client->options().maxBodyBytes));
    }

    // The answer as received is the JSON text of the whole answer; its bytes are already UTF-8.
    // Its encryption for the cache stores nothing and runs while the answer is read.
    QCoro::Task<QByteArray> sealed = m_cache.sealRawSync(body);
    // The bytes are not held once they are read: the sealing keeps them only until it is done.
    const ParsedAnswer answer = co_await parseAnswer(std::exchange(body, QByteArray()));
    QCoro::Task<void> settled = settleUnconfirmedCreates(answer.cipherObjects);
    co_await settled;
    std::optional<QString> userKey = answer.response.profile.key;
    if (!userKey)
        userKey = co_await m_storage.getVaultProfileKey();
    if (!userKey)
        throw CodedException(QStringLiteral("sync_no_profile_key"));

    // The two writes run on while the names are decrypted; the decryption waits for them before
    // it changes any cache, so a failed write fails the sync with nothing of the answer taken in.
    const QString key = *userKey;
    QCoro::Task<void> stored = storeAnswer(key, std::move(sealed));
    co_await m_crypto.unlockVault(key);
    co_await setupOrgKeys(answer.response.profile);
    co_return co_await decryptAll(answer, false, session, &stored);
}

QCoro::Task<void> VaultRepository::storeAnswer(QString userKey, QCoro::Task<QByteArray> sealed)
{
    QCoro::Task<void> saveKey = m_storage.saveVaultProfileKey(userKey);
    QByteArray blob = co_await sealed;
    // Handed over whole, so that the cache can use its memory again.
    QCoro::Task<void> saveCache = m_cache.saveSealedRawSync(std::move(blob));
    co_await saveKey;
    co_await saveCache;
}

QCoro::Task<std::optional<SyncResult>> VaultRepository::syncFromCache(quint64 session)
{
    const std::optional<QString> text = co_await m_cache.loadRawSync();
    if (!text)
        co_return std::nullopt;
    const ParsedAnswer answer = co_await parseAnswer(text->toUtf8());
    if (!m_crypto.isUnlocked()) {
        if (const std::optional<QString> key = co_await m_storage.getVaultProfileKey())
            co_await m_crypto.unlockVault(*key);
    }
    co_await setupOrgKeys(answer.response.profile);
    SyncResult result = co_await decryptAll(answer, true, session);
    co_return result;
}

QCoro::Task<void> VaultRepository::setupOrgKeys(ProfileRaw profile)
{
    QList<OrganizationKeyInput> organizations;
    for (const OrgMembershipRaw &membership : profile.organizations)
        organizations.append({membership.key.value_or(QString()), membership.id});
    co_await m_crypto.setupOrgKeys(profile.privateKey, organizations);
}

QCoro::Task<SyncResult> VaultRepository::decryptAll(ParsedAnswer answer, bool offline, quint64 session,
                                                    QCoro::Task<void> *stored)
{
    // Locked or signed out while the answer was fetched or read: its names are not decrypted.
    if (session != m_session) {
        // The writes still end before the failure is given, whatever became of them: the lock
        // is what the caller has to hear about.
        if (stored) {
            try {
                co_await *stored;
            } catch (const std::exception &) {
            }
        }
        throw StateError(QStringLiteral("Vault locked"));
    }
    SyncResult result;
    result.isOffline = offline;
    if (stored) {
        // The shells' worker runs first; once the writes are done, every cache takes the answer.
        QCoro::Task<QList<VaultItemShell>> shells = decryptShells(answer.response.ciphers, answer.cipherObjects,
                                                                  stored);
        result.shells = co_await shells;
        QCoro::Task<QList<VaultFolder>> folders = decryptFolders(answer.response.folders);
        QCoro::Task<QList<VaultCollection>> collections = decryptCollections(answer.response.collections);
        result.folders = co_await folders;
        result.collections = co_await collections;
        co_return result;
    }
    // Started together; they touch different caches and meet only at their waits.
    QCoro::Task<QList<VaultFolder>> folders = decryptFolders(answer.response.folders);
    QCoro::Task<QList<VaultItemShell>> shells = decryptShells(answer.response.ciphers, answer.cipherObjects);
    QCoro::Task<QList<VaultCollection>> collections = decryptCollections(answer.response.collections);
    result.folders = co_await folders;
    result.shells = co_await shells;
    result.collections = co_await collections;
    co_return result;
}

// The sync holds `client` while it awaits this task: the client outlives it.
QCoro::Task<void> VaultRepository::flushWriteQueue(HttpClient &client, QString accessToken)
{
    const QList<QueuedWrite> writes = co_await m_cache.loadWriteQueue();
    for (const QueuedWrite &write : writes) {
        // Rows the server refused wait for the user's decision and are not sent again; a create
        // whose answer was lost waits for the sync's answer, which tells whether it was stored.
        if (refusalOf(write.action) || write.action == QLatin1String("create"))
            continue;
        const bool update = write.action == QLatin1String("update");
        const QString path = QStringLiteral("/api/ciphers/") + write.cipherId;
        HttpRequestOptions options;
        options.headers = authHeaders(accessToken);
        std::optional<QString> refusal;
        bool stop = false;
        try {
            // The record goes out as it was queued, keys in their order.
            if (update)
                co_await client.send(jsonRequest(accessToken, "PUT", path, write.payloadJson));
            else if (write.action == QLatin1String("delete"))
                co_await client.deleteJson(path, {}, options);
        } catch (const HttpException &e) {
            if (keepsQueuedWrite(e))
                stop = true;
            else
                refusal = refusedWriteAction(e);
        }
        if (stop)
            break;
        if (refusal && update) {
            // The user's version stays, to be kept as a new item or dropped.
            qCWarning(lcVaultRepo).noquote()
                << "write queue: the server refused the update of" << write.cipherId << "(" << *refusal << ")";
            co_await m_cache.setQueuedWriteAction(write.id, *refusal);
            continue;
        }
        if (refusal)
            qCWarning(lcVaultRepo).noquote()
                << "write queue: the server refused the deletion of" << write.cipherId << "(" << *refusal << ")";
        co_await m_cache.removeQueuedWrite(write.id);
    }
}
