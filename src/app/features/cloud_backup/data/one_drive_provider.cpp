#include "features/cloud_backup/data/one_drive_provider.h"

#include "core/network/http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <QJsonArray>

namespace {

const QString kOneDriveName = QStringLiteral("OneDrive");

QString oneDrivePathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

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
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    const QString name = cloudBackupName(now());
    HttpRequest request;
    request.method = "PUT";
    request.path = QStringLiteral("/me/drive/special/approot:/") + oneDrivePathSegment(name)
                   + QStringLiteral(":/content");
    request.body = readLocalFile(localFile);
    request.headers = authHeaders(token);
    request.setHeader("Content-Type", "application/octet-stream");
    QCoro::Task<HttpResponse> uploading = apiClient(settings().apiBaseUrl)->send(std::move(request));
    const HttpResponse response = co_await uploading;
    co_return CloudAnswer::requiredText(CloudAnswer::objectOf(response.body, kOneDriveName), "id", kOneDriveName);
}

QCoro::Task<QList<CloudBackupFile>> OneDriveProvider::listBackups()
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    options.query.addQueryItem(QStringLiteral("$filter"),
                               QStringLiteral("startswith(name,'%1')").arg(kCloudBackupPrefix));
    options.query.addQueryItem(QStringLiteral("$select"), QStringLiteral("id,name,lastModifiedDateTime,size"));
    options.query.addQueryItem(QStringLiteral("$orderby"), QStringLiteral("lastModifiedDateTime desc"));
    QCoro::Task<HttpResponse> listing =
        apiClient(settings().apiBaseUrl)->get(QStringLiteral("/me/drive/special/approot/children"), options);
    const HttpResponse response = co_await listing;
    const QList<CloudBackupFile> files = CloudAnswer::driveBackups(response.body, "value", "lastModifiedDateTime",
                                                                   kOneDriveName);
    rememberListedSizes(CloudAnswer::listedSizes(response.body, "value", "id"));
    co_return files;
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
    writeDownloadedFile(destination, bytes);
}
