/*
 * Stores backups in the application's own OneDrive folder through Microsoft Graph. Each operation
 * needs a valid token from the base class, which also sends the upload and handles the listing's
 * answer. A download takes two requests: one asks Graph for a link to the file, the other fetches
 * the bytes from it. The whole content is held in memory before the destination is written.
 */
#include "features/cloud_backup/data/one_drive_provider.h"

#include "core/network/http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <QJsonArray>

namespace {

const QString kOneDriveName = QStringLiteral("OneDrive");

QString oneDrivePathSegment(const QString &text)
{
    // Encodes separators too: "a/b:c" becomes "a%2Fb%3Ac", so a name or id cannot add a path level
    // or end Graph's colon-delimited path early.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// offline_access asks Microsoft for the refresh token that authenticate() insists on. With no
// default lifetime, a refresh answer that states none fails.
OneDriveProvider::OneDriveProvider(Dependencies dependencies, OAuthProviderSettings settings)
    : OAuthCloudProvider(Service{CloudProviderType::OneDrive,
                                 {QStringLiteral("Files.ReadWrite.AppFolder"), QStringLiteral("offline_access")},
                                 {},
                                 std::nullopt},
                         dependencies, std::move(settings))
{
}

QCoro::Task<QString> OneDriveProvider::uploadBackup(QString localFile)
{
    HttpRequest request;
    request.method = "PUT";
    // The colons switch Graph to addressing by path and back: a file named "b 1" would go to
    // /me/drive/special/approot:/b%201:/content.
    request.path = QStringLiteral("/me/drive/special/approot:/") + oneDrivePathSegment(cloudBackupName(now()))
                   + QStringLiteral(":/content");
    QCoro::Task<QString> uploading = uploadFile(settings().apiBaseUrl, std::move(request), localFile);
    co_return co_await uploading;
}

QCoro::Task<QList<CloudBackupFile>> OneDriveProvider::listBackups()
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    HttpRequestOptions options = authorized(token);
    options.query.addQueryItem(QStringLiteral("$filter"),
                               QStringLiteral("startswith(name,'%1')").arg(kCloudBackupPrefix));
    // size feeds the download cap, and lastModifiedDateTime is the member named as the time below;
    // leaving either out of the selection would drop it from the answer.
    options.query.addQueryItem(QStringLiteral("$select"), QStringLiteral("id,name,lastModifiedDateTime,size"));
    options.query.addQueryItem(QStringLiteral("$orderby"), QStringLiteral("lastModifiedDateTime desc"));
    QCoro::Task<QList<CloudBackupFile>> listing = listDriveFolder(QStringLiteral("/me/drive/special/approot/children"),
                                                                  options, "value", "lastModifiedDateTime");
    co_return co_await listing;
}

QCoro::Task<> OneDriveProvider::downloadBackup(QString id, QString destination)
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    options.query.addQueryItem(QStringLiteral("$select"), QStringLiteral("@microsoft.graph.downloadUrl"));
    const std::shared_ptr<HttpClient> api = apiClient(settings().apiBaseUrl);
    QCoro::Task<HttpResponse> locating = api->get(QStringLiteral("/me/drive/items/") + oneDrivePathSegment(id),
                                                  options);
    const HttpResponse located = co_await locating;
    const QString link = CloudAnswer::requiredText(CloudAnswer::objectOf(located.body, kOneDriveName),
                                                   "@microsoft.graph.downloadUrl", kOneDriveName);
    // The link carries its own short-lived authorisation: no bearer token goes with it.
    QCoro::Task<QByteArray> downloading = downloadClient(QString(), id)->download(link);
    const QByteArray bytes = co_await downloading;
    // Reached after the body has arrived, so a failed download leaves the destination untouched.
    writeDownloadedFile(destination, bytes);
}
