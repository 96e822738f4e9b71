/*
 * Turns the raw JSON of cloud services into grants, backup lists and sizes. The small readers at
 * the top check one type each and throw through the two fail functions, so the listing functions
 * can chain them without checking results. Strictness differs on purpose of use: the listings fail
 * on a broken entry they need, oauthGrant() leaves absent members empty, and listedSizes() skips
 * what it cannot read. All of it works on the given bytes alone and keeps no state between calls.
 */
#include "features/cloud_backup/data/cloud_answers.h"

#include "core/coded_failures.h"
#include "features/cloud_backup/data/mega_answer.h"
#include "features/cloud_backup/domain/cloud_backup_logging.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <QJsonDocument>

namespace CloudAnswer {

namespace {

// The log line gets the detail of what was wrong, while the exception carries only the error code
// and the service. Being noreturn, it lets the readers below use a value right after their check.
[[noreturn]] void failUnexpectedAnswer(const QString &what, const QString &service)
{
    qCWarning(lcCloudBackup).noquote() << QStringLiteral("%1: unexpected answer (%2)").arg(service, what);
    throw DetailedException(QStringLiteral("cloud_unexpected_answer"), service);
}

[[noreturn]] void failMissingMember(const char *member, const QString &service)
{
    failUnexpectedAnswer(QStringLiteral("no \"%1\"").arg(QLatin1String(member)), service);
}

} // namespace

QJsonObject objectOf(const QByteArray &body, const QString &service)
{
    // A body that does not parse gives a null document, which is no object either, so an empty
    // body, broken JSON and a bare [] all fail in the same way.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        failUnexpectedAnswer(QStringLiteral("not a JSON object"), service);
    return document.object();
}

// Checks the type only: an empty text passes, while a number is refused and not converted.
QString requiredText(const QJsonObject &json, const char *member, const QString &service)
{
    const QJsonValue value = json.value(QLatin1String(member));
    if (!value.isString())
        failMissingMember(member, service);
    return value.toString();
}

QJsonArray requiredArray(const QJsonObject &json, const char *member, const QString &service)
{
    const QJsonValue value = json.value(QLatin1String(member));
    if (!value.isArray())
        failMissingMember(member, service);
    return value.toArray();
}

// `what` serves the message alone. Array elements have no name of their own, so the listings pass
// the array's: {"entries":[3]} is logged as no "entries".
QJsonObject object(const QJsonValue &value, const char *what, const QString &service)
{
    if (!value.isObject())
        failMissingMember(what, service);
    return value.toObject();
}

QDateTime requiredDateTime(const QJsonObject &json, const char *member, const QString &service)
{
    const QDateTime time = QDateTime::fromString(requiredText(json, member, service), Qt::ISODateWithMs);
    if (!time.isValid())
        failMissingMember(member, service);
    return time.toLocalTime();
}

OAuthGrant oauthGrant(const QByteArray &body)
{
    const QJsonObject json = objectOf(body, QStringLiteral("OAuth token endpoint"));
    OAuthGrant grant;
    grant.accessToken = json.value(QStringLiteral("access_token")).toString();
    grant.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    // Stays false when the member is absent or neither number nor text, and the grant's lifetime
    // is then left untouched.
    bool ok = expiresIn.isDouble();
    qint64 seconds = 0;
    if (ok) {
        const double number = expiresIn.toDouble();
        // Beyond a century it is no lifetime anyone means; it would also overflow the date.
        ok = number >= 0 && number <= 100.0 * 366 * 24 * 3600;
        // Converted only after the range check, since casting a double that does not fit qint64 is
        // undefined. A fraction is dropped: 3599.9 becomes 3599.
        seconds = ok ? qint64(number) : 0;
    } else if (expiresIn.isString()) {
        seconds = expiresIn.toString().toLongLong(&ok);
        // The limit is 3,162,240,000 seconds, more than a 32-bit int holds, so the product has to
        // start as qint64. The text "3600" gives 3600; "-1" and "abc" give no lifetime.
        ok = ok && seconds >= 0 && seconds <= qint64(100) * 366 * 24 * 3600;
    }
    if (ok)
        grant.expiresInSeconds = seconds;
    return grant;
}

QList<CloudBackupFile> dropboxBackups(const QByteArray &body, const QDateTime &now)
{
    const QString service = QStringLiteral("Dropbox");
    QList<CloudBackupFile> files;
    for (const QJsonValue &value : requiredArray(objectOf(body, service), "entries", service)) {
        const QJsonObject entry = object(value, "entries", service);
        const QString name = entry.value(QStringLiteral("name")).toString();
        // Tested before the path is required, so a foreign file in the folder cannot fail the
        // listing through a missing "path_lower".
        if (!name.startsWith(kCloudBackupPrefix))
            continue;
        const QDateTime modified = QDateTime::fromString(entry.value(QStringLiteral("client_modified")).toString(),
                                                         Qt::ISODateWithMs);
        files.append(
            {requiredText(entry, "path_lower", service), name, modified.isValid() ? modified.toLocalTime() : now});
    }
    sortCloudBackupsNewestFirst(files);
    return files;
}

// Neither filters by name nor sorts, unlike dropboxBackups(). One entry without an id, name or
// readable time fails the whole listing.
QList<CloudBackupFile> driveBackups(const QByteArray &body, const char *listMember, const char *timeMember,
                                    const QString &service)
{
    QList<CloudBackupFile> files;
    for (const QJsonValue &value : requiredArray(objectOf(body, service), listMember, service)) {
        const QJsonObject entry = object(value, listMember, service);
        files.append({requiredText(entry, "id", service), requiredText(entry, "name", service),
                      requiredDateTime(entry, timeMember, service)});
    }
    return files;
}

QHash<QString, qint64> listedSizes(const QByteArray &body, const char *listMember, const char *idMember)
{
    QHash<QString, qint64> sizes;
    // Qt's JSON getters return empty values for a wrong type, so an unreadable body or an absent
    // list ends as an empty hash.
    const QJsonArray entries = QJsonDocument::fromJson(body).object().value(QLatin1String(listMember)).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QLatin1String(idMember)).toString();
        std::optional<qint64> bytes = MegaAnswer::optionalSize(entry, "size");
        const QJsonValue digits = entry.value(QStringLiteral("size"));
        // Tests whether a size was found, not whether it is zero: an empty file keeps its 0. The
        // text "2048" gives 2048, while "-5" is left out.
        if (!bytes && digits.isString()) {
            bool ok = false;
            const qint64 number = digits.toString().toLongLong(&ok);
            if (ok && number >= 0)
                bytes = number;
        }
        if (bytes && !id.isEmpty())
            sizes.insert(id, *bytes);
    }
    return sizes;
}

} // namespace CloudAnswer
