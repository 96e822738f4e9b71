/*
 * Uploads, lists and downloads backups through Dropbox's HTTP API. Listing and download fetch a
 * valid access token themselves, while upload only describes the request and hands it to the
 * inherited uploadFile. Transfers carry their parameters as JSON in the Dropbox-API-Arg header
 * because the body is the file itself; listing sends ordinary JSON bodies. Listing also passes the
 * sizes it saw to rememberListedSizes.
 */
#include "features/cloud_backup/data/dropbox_provider.h"

#include "core/network/http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kDropboxFolder = QStringLiteral("/olvarin_backups");

QByteArray dropboxJsonValue(const QJsonValue &value)
{
    // A one-element array is the shortest way to QJsonDocument's encoding of a lone value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts the two brackets off: ["a"] has five bytes, and the three from position 1 are "a" with
    // its quotes.
    return array.mid(1, array.size() - 2);
}

QByteArray dropboxAsciiJson(const QByteArray &utf8Json)
{
    QByteArray out;
    for (const QChar c : QString::fromUtf8(utf8Json)) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    }
    return out;
}

} // namespace

// With token_access_type=offline Dropbox also issues a refresh token, so access can be renewed
// without a new sign-in.
DropboxProvider::DropboxProvider(Dependencies dependencies, OAuthProviderSettings settings)
    : OAuthCloudProvider(Service{CloudProviderType::Dropbox,
                                 {QStringLiteral("files.content.write"), QStringLiteral("files.content.read"),
                                  QStringLiteral("files.metadata.read")},
                                 {{QStringLiteral("token_access_type"), QStringLiteral("offline")}},
                                 qint64(14400)},
                         dependencies, std::move(settings))
{
}

QByteArray DropboxProvider::apiArg(const QList<QPair<QString, QJsonValue>> &members)
{
    // Put together by hand because QJsonObject would sort the members by name and lose the given
    // order.
    QByteArray json = "{";
    for (const auto &[name, value] : members) {
        // More than the opening brace means a member is already in, so a comma is due. An empty
        // list gives {}.
        if (json.size() > 1)
            json += ',';
        json += dropboxJsonValue(name) + ':' + dropboxJsonValue(value);
    }
    json += '}';
    return dropboxAsciiJson(json);
}

QCoro::Task<QString> DropboxProvider::uploadBackup(QString localFile)
{
    const QString name = cloudBackupName(now());
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/files/upload");
    // Mode "add" with autorename keeps an existing file of the same name: Dropbox stores the new
    // one under a changed name instead of overwriting.
    request.setHeader("Dropbox-API-Arg",
                      apiArg({{QStringLiteral("path"), QString(kDropboxFolder + QLatin1Char('/') + name)},
                              {QStringLiteral("mode"), QStringLiteral("add")},
                              {QStringLiteral("autorename"), true}}));
    QCoro::Task<QString> uploading = uploadFile(settings().contentBaseUrl, std::move(request), localFile);
    co_return co_await uploading;
}

QCoro::Task<QList<CloudBackupFile>> DropboxProvider::listBackups()
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    const std::shared_ptr<HttpClient> api = apiClient(settings().apiBaseUrl);
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    try {
        // Created before every listing, so that the first one, before any upload, meets an empty
        // folder and not a "path not found" error.
        const QJsonObject folder{{QStringLiteral("path"), kDropboxFolder}, {QStringLiteral("autorename"), false}};
        QCoro::Task<HttpResponse> creating = api->postJson(QStringLiteral("/files/create_folder_v2"),
                                                           QJsonDocument(folder), options);
        co_await creating;
    } catch (const HttpException &e) {
        // 409: the folder is there already.
        if (e.kind() != HttpException::Kind::BadResponse || e.status() != 409)
            throw;
    }
    const QJsonObject listing{{QStringLiteral("path"), kDropboxFolder}};
    QCoro::Task<HttpResponse> listingRequest = api->postJson(QStringLiteral("/files/list_folder"),
                                                             QJsonDocument(listing), options);
    const HttpResponse response = co_await listingRequest;
    const QList<CloudBackupFile> files = CloudAnswer::dropboxBackups(response.body, now());
    // Keyed by path_lower. It runs after dropboxBackups, so an answer rejected there leaves the
    // remembered sizes as they were.
    rememberListedSizes(CloudAnswer::listedSizes(response.body, "entries", "path_lower"));
    co_return files;
}

QCoro::Task<> DropboxProvider::downloadBackup(QString id, QString destination)
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/files/download");
    request.headers = authHeaders(token);
    request.setHeader("Dropbox-API-Arg", apiArg({{QStringLiteral("path"), id}}));
    QCoro::Task<HttpResponse> downloading = downloadClient(settings().contentBaseUrl, id)->send(std::move(request));
    const HttpResponse response = co_await downloading;
    // The whole file is in memory by now. A request that throws ends the method earlier, before
    // the destination is touched.
    writeDownloadedFile(destination, response.body);
}
