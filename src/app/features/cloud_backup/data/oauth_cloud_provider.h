#pragma once

#include "core/network/http_request.h"
#include "features/cloud_backup/data/oauth_provider_settings.h"
#include "features/cloud_backup/data/oauth_sign_in.h"
#include "features/cloud_backup/domain/cloud_backup_provider.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"

#include <QHash>

#include <memory>
#include <optional>

class CloudCredentialsStore;
class Clock;
class HttpClient;

// What the three OAuth drives share: the sign-in in the browser, the stored tokens, the lazy
// refresh of an expired access token, and API clients with the settings' time-outs.
class OAuthCloudProvider : public CloudBackupProvider
{
public:
    // Services of the root container, which outlives the provider.
    struct Dependencies
    {
        CloudCredentialsStore *store = nullptr;
        OAuthSignIn *signIn = nullptr;
        const Clock *clock = nullptr;
    };

    QCoro::Task<bool> isAuthenticated() override;
    QCoro::Task<> authenticate() override;
    QCoro::Task<> signOut() override;

    // The client id the next sign-in and token refresh use; empty: none, and signing in fails.
    const QString &clientId() const { return m_settings.clientId; }
    void setClientId(const QString &clientId) { m_settings.clientId = clientId; }

protected:
    struct Service
    {
        CloudProviderType type;
        QStringList scopes;
        QList<QPair<QString, QString>> authorizeExtras;
        // The lifetime of a refreshed token whose answer does not say; none: such an answer fails.
        std::optional<qint64> defaultRefreshLifetime;
    };
    OAuthCloudProvider(Service service, Dependencies dependencies, OAuthProviderSettings settings);

    // A valid access token: the stored one, or a refreshed one when it has expired. Fails with
    // "Not authenticated with <service>" when there is no sign-in; nothing is sent then.
    QCoro::Task<QString> validAccessToken();
    static HttpHeaders authHeaders(const QString &token);
    // Request options that carry the token.
    static HttpRequestOptions authorized(const QString &token);
    // Sends the local file as the body of `request` (its method and path, and any header of the
    // service's own) with a valid token to the base; the answer names the new file's id.
    QCoro::Task<QString> uploadFile(QString baseUrl, HttpRequest request, QString localFile);
    // Lists a drive's folder (GET `path` on the API base, with `options`): the answer's array
    // `listMember` holds the files, each with its id and its time under `timeMember`. Their
    // sizes are remembered for the downloads.
    QCoro::Task<QList<CloudBackupFile>> listDriveFolder(QString path, HttpRequestOptions options,
                                                        const char *listMember, const char *timeMember);
    // The service's name, as failures name it.
    QString serviceName() const;
    // A client for one of the service's bases, made on first use and kept; its answers are
    // bounded for JSON, not for backups.
    std::shared_ptr<HttpClient> apiClient(const QString &baseUrl);
    // A client for fetching one backup: its answer may be as large as the listing said, no larger.
    std::shared_ptr<HttpClient> downloadClient(const QString &baseUrl, const QString &id) const;
    // The sizes of the last listing, by backup id.
    void rememberListedSizes(QHash<QString, qint64> sizes) { m_listedSizes = std::move(sizes); }

    const OAuthProviderSettings &settings() const { return m_settings; }
    QDateTime now() const;
    // Reads the whole local file; fails with "Cannot read <name>".
    static QByteArray readLocalFile(const QString &path);
    // Replaces the destination's content with `bytes` in one step.
    static void writeDownloadedFile(const QString &destination, const QByteArray &bytes);

private:
    OAuthClientConfig clientConfig() const;

    Service m_service;
    Dependencies m_d;
    OAuthProviderSettings m_settings;
    QMap<QString, std::shared_ptr<HttpClient>> m_clients;
    QHash<QString, qint64> m_listedSizes;
};
