#pragma once

#include "core/config/server_config.h"
#include "core/network/http_client.h"
#include "features/server_vault/data/offline_store/cache_owner.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SecureStorageService;
class VaultCacheService;

// The signed-in account as a request takes it when it starts: the access token it sends and the
// account whose rows of the offline store it reads and writes, to its end.
struct VaultAccount
{
    QString token;
    CacheOwner owner;
};

// The vault API as every operation of the server mode's vault reaches it: the access token, a
// new client per operation with the configuration of the moment and the 401 refresh-and-retry,
// and the sync cache pointed at the signed-in account before anything of it is read or written.
// UI thread only; the clients it makes must not outlive it.
class VaultApiClient
{
public:
    // `config` gives the server configuration of the moment, none while it loads or failed.
    VaultApiClient(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                   VaultCacheService &cache);

    // The request headers of the vault API.
    static HttpHeaders authHeaders(const QString &accessToken);
    // A request of the vault API with those headers; an empty body sends none.
    static HttpRequest jsonRequest(const QString &accessToken, const QByteArray &method, const QString &path,
                                   const QByteArray &body);
    // True for a failure that means the server could not be reached.
    static bool isUnreachable(const std::exception_ptr &error);

    // A new client for one operation: the configured base URL without trailing "/", the time-outs,
    // the platform's certificate checks, and the 401 refresh-and-retry.
    std::shared_ptr<HttpClient> buildHttpClient();
    // Points the sync cache and the write queue at the signed-in account on the configured
    // server, before anything of them is read or written, and gives that account.
    QCoro::Task<CacheOwner> claimCacheOwner();
    // The access token and the account, with the cache claimed; fails with "not_authenticated"
    // without a token.
    QCoro::Task<VaultAccount> requireAccount();
    // The access token alone, for a request that leaves the offline store as it is.
    QCoro::Task<QString> requireToken();
    // Fails with kSessionEndedCode once `owner` is no longer the account signed in.
    void requireSignedIn(const CacheOwner &owner) const;
    // One request with the vault API's headers and a JSON body (none when empty) on a new client.
    QCoro::Task<HttpResponse> callApi(QString token, const char *method, QString path, QByteArray body);

private:
    // `session`: the count of token removals when the client asking was made.
    QCoro::Task<std::optional<QString>> tryRefreshToken(QString baseUrl, quint64 session);

    std::function<std::optional<ServerConfig>()> m_config;
    SecureStorageService &m_storage;
    VaultCacheService &m_cache;
};
