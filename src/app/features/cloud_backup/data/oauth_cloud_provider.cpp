/*
 * Runs the token life cycle and the HTTP plumbing that concrete OAuth drives build on.
 * authenticate() stores a grant; validAccessToken() later loads it, renews it when it has expired
 * and stores the result, and uploadFile() starts from that token. A listing leaves the sizes it
 * saw in m_listedSizes, and downloadClient() turns them into a limit for the answer, so listing
 * before a download gives the tighter bound. API clients are cached per base address, while a
 * download gets a client of its own.
 */
#include "features/cloud_backup/data/oauth_cloud_provider.h"

#include "core/coded_failures.h"
#include "core/network/http_client.h"
#include "core/network/service_http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/cloud_backup/domain/cloud_backup_logging.h"
#include "platform/clock/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

OAuthCloudProvider::OAuthCloudProvider(Service service, Dependencies dependencies, OAuthProviderSettings settings)
    : m_service(std::move(service)), m_d(dependencies), m_settings(std::move(settings))
{
}

OAuthClientConfig OAuthCloudProvider::clientConfig() const
{
    // Filled by position, so the order must follow OAuthClientConfig's members: swapping the two
    // names or the two addresses would still compile. Building it per call lets a changed client
    // id reach the next sign-in.
    return OAuthClientConfig{cloudProviderDisplayName(m_service.type),
                             m_settings.clientId,
                             m_settings.authorizeUrl,
                             m_settings.tokenUrl,
                             m_service.scopes,
                             m_service.authorizeExtras};
}

QString OAuthCloudProvider::serviceName() const
{
    return cloudProviderDisplayName(m_service.type);
}

HttpRequestOptions OAuthCloudProvider::authorized(const QString &token)
{
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    return options;
}

QCoro::Task<QString> OAuthCloudProvider::uploadFile(QString baseUrl, HttpRequest request, QString localFile)
{
    // The token comes first, so a missing sign-in fails before the file is read into memory.
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    request.body = readLocalFile(localFile);
    // The next line replaces the whole header list, so the service's own headers are set aside
    // here and added back after the bearer token.
    const HttpHeaders own = request.headers;
    request.headers = authHeaders(token);
    for (const auto &[name, value] : own)
        request.setHeader(name, value);
    request.setHeader("Content-Type", "application/octet-stream");
    QCoro::Task<HttpResponse> uploading = apiClient(baseUrl)->send(std::move(request));
    const HttpResponse response = co_await uploading;
    co_return CloudAnswer::requiredText(CloudAnswer::objectOf(response.body, serviceName()), "id", serviceName());
}

QCoro::Task<QList<CloudBackupFile>> OAuthCloudProvider::listDriveFolder(QString path, HttpRequestOptions options,
                                                                        const char *listMember, const char *timeMember)
{
    QCoro::Task<HttpResponse> listing = apiClient(m_settings.apiBaseUrl)->get(path, options);
    const HttpResponse response = co_await listing;
    const QList<CloudBackupFile> files = CloudAnswer::driveBackups(response.body, listMember, timeMember,
                                                                   serviceName());
    // Replaces the sizes of the previous listing as a whole; an id that is not in the latest one
    // falls back to the general cap in downloadClient().
    rememberListedSizes(CloudAnswer::listedSizes(response.body, listMember, "id"));
    co_return files;
}

QDateTime OAuthCloudProvider::now() const
{
    return m_d.clock->now().toLocalTime();
}

QCoro::Task<bool> OAuthCloudProvider::isAuthenticated()
{
    // Looks just for stored tokens: expired ones still count, since validAccessToken() can renew
    // them.
    QCoro::Task<std::optional<OAuthTokens>> loading = m_d.store->loadTokens(m_service.type);
    const std::optional<OAuthTokens> tokens = co_await loading;
    co_return tokens.has_value();
}

QCoro::Task<> OAuthCloudProvider::authenticate()
{
    QCoro::Task<OAuthGrant> signingIn = m_d.signIn->authorize(clientConfig());
    const OAuthGrant grant = co_await signingIn;
    const QString service = cloudProviderDisplayName(m_service.type);
    // A first grant must carry both tokens and a lifetime. The service's default lifetime is not
    // consulted here, and without a refresh token the access could not be renewed later.
    if (grant.accessToken.isEmpty() || grant.refreshToken.isEmpty() || !grant.expiresInSeconds)
        throw DetailedException(QStringLiteral("cloud_no_access"), service);
    const OAuthTokens tokens{grant.accessToken, grant.refreshToken, now().addSecs(*grant.expiresInSeconds)};
    QCoro::Task<> storing = m_d.store->saveTokens(m_service.type, tokens);
    co_await storing;
    qCInfo(lcCloudBackup).noquote() << "signed in to" << service;
}

QCoro::Task<> OAuthCloudProvider::signOut()
{
    QCoro::Task<> clearing = m_d.store->clear(m_service.type);
    co_await clearing;
}

QCoro::Task<QString> OAuthCloudProvider::validAccessToken()
{
    QCoro::Task<std::optional<OAuthTokens>> loading = m_d.store->loadTokens(m_service.type);
    const std::optional<OAuthTokens> stored = co_await loading;
    const QString service = cloudProviderDisplayName(m_service.type);
    if (!stored)
        throw DetailedException(QStringLiteral("cloud_not_connected"), service);
    if (!stored->isExpired(now()))
        co_return stored->accessToken;

    QCoro::Task<OAuthGrant> refreshing = m_d.signIn->refresh(clientConfig(), stored->refreshToken);
    const OAuthGrant grant = co_await refreshing;
    // The answer's own lifetime wins, even 0, since the test is for presence. With none, the
    // service's default applies; OneDrive has no default, so there such an answer ends in
    // cloud_no_access.
    const std::optional<qint64> lifetime = grant.expiresInSeconds ? grant.expiresInSeconds
                                                                  : m_service.defaultRefreshLifetime;
    if (grant.accessToken.isEmpty() || !lifetime)
        throw DetailedException(QStringLiteral("cloud_no_access"), service);
    // The stored refresh token stays: a new one in the answer is not used.
    const OAuthTokens renewed{grant.accessToken, stored->refreshToken, now().addSecs(*lifetime)};
    // Stored before it is returned, so that the next call finds the renewed token instead of
    // refreshing again.
    QCoro::Task<> storing = m_d.store->saveTokens(m_service.type, renewed);
    co_await storing;
    qCDebug(lcCloudBackup).noquote() << service << "access renewed";
    co_return renewed.accessToken;
}

HttpHeaders OAuthCloudProvider::authHeaders(const QString &token)
{
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
}

namespace {

// An upload or download of a large vault over a slow line fits in it; a service that trickles
// its answer does not hold a request open beyond it.
constexpr int kOverallTimeoutMs = 10 * 60 * 1000;
// A backup the listing gave no size for is bounded all the same, far above any local vault.
constexpr qint64 kUnlistedBackupMaxBytes = qint64(256) << 20;

} // namespace

std::shared_ptr<HttpClient> OAuthCloudProvider::apiClient(const QString &baseUrl)
{
    // operator[] adds an empty pointer for a new address, and the reference lets the assignment
    // below fill that entry in place. A client keeps the time-outs it was made with.
    std::shared_ptr<HttpClient> &client = m_clients[baseUrl];
    if (!client) {
        client = createServiceHttpClient({.baseUrl = baseUrl,
                                          .connectTimeoutMs = m_settings.connectTimeoutMs,
                                          .receiveTimeoutMs = m_settings.receiveTimeoutMs,
                                          .totalTimeoutMs = kOverallTimeoutMs});
    }
    return client;
}

std::shared_ptr<HttpClient> OAuthCloudProvider::downloadClient(const QString &baseUrl, const QString &id) const
{
    // -1 marks an id without a listed size. A listed 5000 gives a cap of 5000, a listed 0 gives 1,
    // and -1 gives 256 MiB (268435456 bytes).
    const qint64 listed = m_listedSizes.value(id, -1);
    // A cap of 0 would be none at all.
    const qint64 cap = listed < 0 ? kUnlistedBackupMaxBytes : std::max<qint64>(listed, 1);
    return createServiceHttpClient({.baseUrl = baseUrl,
                                    .connectTimeoutMs = m_settings.connectTimeoutMs,
                                    .receiveTimeoutMs = m_settings.receiveTimeoutMs,
                                    .maxBodyBytes = cap,
                                    .totalTimeoutMs = kOverallTimeoutMs});
}

QByteArray OAuthCloudProvider::readLocalFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(path).fileName());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it has got when reading breaks off, so the error state has to tell a
    // partial file from a whole one.
    if (file.error() != QFileDevice::NoError)
        throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(path).fileName());
    return bytes;
}

void OAuthCloudProvider::writeDownloadedFile(const QString &destination, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(). The checks run left
    // to right, so a short write never reaches commit() and the destination keeps its old content.
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DetailedException(QStringLiteral("file_unwritable"), QFileInfo(destination).fileName());
}
