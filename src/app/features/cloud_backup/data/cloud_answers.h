#pragma once

#include "features/cloud_backup/data/oauth_grant.h"
#include "features/cloud_backup/domain/cloud_backup_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

// Reading the cloud services' answers. An answer without a member the caller relies on, or with
// one of another type, fails with "<service>: unexpected answer (no "<member>")"; a body that is
// not a JSON object with "<service>: unexpected answer (not a JSON object)".
namespace CloudAnswer {

QJsonObject objectOf(const QByteArray &body, const QString &service);
QString requiredText(const QJsonObject &json, const char *member, const QString &service);
QJsonArray requiredArray(const QJsonObject &json, const char *member, const QString &service);
QJsonObject object(const QJsonValue &value, const char *what, const QString &service);
// An ISO-8601 date-time as local time.
QDateTime requiredDateTime(const QJsonObject &json, const char *member, const QString &service);

// A token endpoint's answer: the access token, the refresh token and the lifetime in seconds
// (a number, or a text holding one), each empty / absent when the answer lacks it.
OAuthGrant oauthGrant(const QByteArray &body);

// Dropbox's list_folder answer: the entries whose name begins with the backup prefix, newest
// first; an entry without a readable "client_modified" counts as written `now`.
QList<CloudBackupFile> dropboxBackups(const QByteArray &body, const QDateTime &now);
// A drive listing in the service's own order: the array `listMember` of entries with "id",
// "name" and the time `timeMember` (Google Drive: "files" / "modifiedTime"; OneDrive: "value" /
// "lastModifiedDateTime"). An unreadable time fails the listing.
QList<CloudBackupFile> driveBackups(const QByteArray &body, const char *listMember, const char *timeMember,
                                    const QString &service);

// The sizes a listing gives, by the entry's id member ("path_lower" for Dropbox, "id" for the
// drives): a number, or a text of digits as Google Drive writes it. Entries without a readable
// size are left out; the listing's other members are not checked here.
QHash<QString, qint64> listedSizes(const QByteArray &body, const char *listMember, const char *idMember);

} // namespace CloudAnswer
