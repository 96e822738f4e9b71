/*
 * Stores backups in one Google Drive folder. Drive addresses folders by id and not by path, so
 * upload and listing first get a token, then ask ensureBackupFolder for the id, and only then do
 * their work. Download needs just the file's id. Answers are read through CloudAnswer, which is
 * given the service's name for its failures.
 */
#include "features/cloud_backup/data/google_drive_provider.h"

#include "core/network/http_client.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kGoogleDriveName = QStringLiteral("Google Drive");
// Used both to search for the folder and to create it. With another name the next call would start
// a new folder, and backups in the old one would no longer be listed.
const QString kGoogleFolderName = QStringLiteral("Olvarin Backups");
const QString kGoogleFolderType = QStringLiteral("application/vnd.google-apps.folder");

// Drive's query language quotes texts in single quotes; a quote or backslash inside is escaped.
QString googleQueryText(const QString &text)
{
    QString escaped = text;
    // Backslashes go first. For it's the result is 'it\'s'; in the other order the backslash just
    // added for the quote would be doubled and the quote would end the text early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

// The drive.file scope covers only files this app created or the user opened with it, so the
// folder search does not see a folder of the same name that the user made by hand. With
// prompt=consent Google asks for consent at every sign-in and then issues a refresh token again.
GoogleDriveProvider::GoogleDriveProvider(Dependencies dependencies, OAuthProviderSettings settings)
    : OAuthCloudProvider(Service{CloudProviderType::GoogleDrive,
                                 {QStringLiteral("https://www.googleapis.com/auth/drive.file")},
                                 {{QStringLiteral("prompt"), QStringLiteral("consent")}},
                                 std::nullopt},
                         dependencies, std::move(settings))
{
}

QCoro::Task<QString> GoogleDriveProvider::ensureBackupFolder(QString token)
{
    const std::shared_ptr<HttpClient> api = apiClient(settings().apiBaseUrl);
    HttpRequestOptions finding;
    finding.headers = authHeaders(token);
    // Gives name='Olvarin Backups' and mimeType='application/vnd.google-apps.folder' and
    // trashed=false. Without the last condition a folder in the trash would match too, and new
    // backups would land there.
    finding.query.addQueryItem(QStringLiteral("q"),
                               QStringLiteral("name=%1 and mimeType=%2 and trashed=false")
                                   .arg(googleQueryText(kGoogleFolderName), googleQueryText(kGoogleFolderType)));
    finding.query.addQueryItem(QStringLiteral("fields"), QStringLiteral("files(id)"));
    QCoro::Task<HttpResponse> searching = api->get(QStringLiteral("/drive/v3/files"), finding);
    const HttpResponse found = co_await searching;
    const QJsonArray folders = CloudAnswer::requiredArray(CloudAnswer::objectOf(found.body, kGoogleDriveName), "files",
                                                          kGoogleDriveName);
    // Drive allows several folders of one name; the first in the answer is used.
    if (!folders.isEmpty())
        co_return CloudAnswer::requiredText(CloudAnswer::object(folders.first(), "files", kGoogleDriveName), "id",
                                            kGoogleDriveName);

    HttpRequestOptions creating;
    creating.headers = authHeaders(token);
    // No "parents" member, so Drive creates the folder at the top of the user's drive.
    const QJsonObject folder{{QStringLiteral("name"), kGoogleFolderName},
                             {QStringLiteral("mimeType"), kGoogleFolderType}};
    QCoro::Task<HttpResponse> making = api->postJson(QStringLiteral("/drive/v3/files"), QJsonDocument(folder),
                                                     creating);
    const HttpResponse made = co_await making;
    co_return CloudAnswer::requiredText(CloudAnswer::objectOf(made.body, kGoogleDriveName), "id", kGoogleDriveName);
}

QCoro::Task<QString> GoogleDriveProvider::uploadBackup(QString localFile)
{
    // Token and folder come before the local file is read, so a failed sign-in or folder request
    // costs no reading of the backup.
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    QCoro::Task<QString> folderFinding = ensureBackupFolder(token);
    const QString folderId = co_await folderFinding;
    const QString name = cloudBackupName(now());
    const QJsonObject metadata{{QStringLiteral("name"), name}, {QStringLiteral("parents"), QJsonArray{folderId}}};
    MultipartBody body;
    // Drive's multipart upload expects the metadata part first and the content second, so these
    // two calls must keep their order.
    body.addFile(QStringLiteral("metadata"), QString(), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
                 "application/json");
    body.addFile(QStringLiteral("file"), QString(), readLocalFile(localFile), "application/octet-stream");
    body.freeze();
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    options.query.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("multipart"));
    // Limits the answer to the new file's id, the one member read below and the value the caller
    // gets back.
    options.query.addQueryItem(QStringLiteral("fields"), QStringLiteral("id"));
    QCoro::Task<HttpResponse> uploading =
        apiClient(settings().apiBaseUrl)->postMultipart(QStringLiteral("/upload/drive/v3/files"), body, options);
    const HttpResponse response = co_await uploading;
    co_return CloudAnswer::requiredText(CloudAnswer::objectOf(response.body, kGoogleDriveName), "id", kGoogleDriveName);
}

QCoro::Task<QList<CloudBackupFile>> GoogleDriveProvider::listBackups()
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    QCoro::Task<QString> folderFinding = ensureBackupFolder(token);
    const QString folderId = co_await folderFinding;
    HttpRequestOptions options = authorized(token);
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the folder id
    // would not be taken for a marker. The parent condition keeps out files elsewhere in the
    // drive.
    options.query.addQueryItem(QStringLiteral("q"),
                               QStringLiteral("%1 in parents and name contains %2 and trashed=false")
                                   .arg(googleQueryText(folderId), googleQueryText(kCloudBackupPrefix)));
    // Drive returns only the members named here. "files" and "modifiedTime" must stay among them,
    // since listDriveFolder is told below to read by those names.
    options.query.addQueryItem(QStringLiteral("fields"), QStringLiteral("files(id,name,modifiedTime,size)"));
    options.query.addQueryItem(QStringLiteral("orderBy"), QStringLiteral("modifiedTime desc"));
    QCoro::Task<QList<CloudBackupFile>> listing = listDriveFolder(QStringLiteral("/drive/v3/files"), options, "files",
                                                                  "modifiedTime");
    co_return co_await listing;
}

QCoro::Task<> GoogleDriveProvider::downloadBackup(QString id, QString destination)
{
    QCoro::Task<QString> authorizing = validAccessToken();
    const QString token = co_await authorizing;
    HttpRequestOptions options;
    options.headers = authHeaders(token);
    // Asks for the file's content; without it Drive answers with the metadata as JSON.
    options.query.addQueryItem(QStringLiteral("alt"), QStringLiteral("media"));
    // Encoding keeps the id one path segment: a "/" in it becomes %2F. The encoded form is pure
    // ASCII, so fromLatin1 loses nothing.
    const QString path = QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    QCoro::Task<QByteArray> downloading = downloadClient(settings().apiBaseUrl, id)->download(path, options);
    const QByteArray bytes = co_await downloading;
    // Reached only once the complete content has arrived; a download that throws leaves the
    // destination untouched.
    writeDownloadedFile(destination, bytes);
}
