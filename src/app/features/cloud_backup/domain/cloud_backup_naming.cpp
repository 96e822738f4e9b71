/*
 * Makes the name a new backup is stored under and puts listings in the order the restore picker
 * shows.
 */
#include "features/cloud_backup/domain/cloud_backup_naming.h"

#include <algorithm>

QString cloudBackupName(const QDateTime &startedAt)
{
    // The start is converted before it is split: 08:05 UTC on a computer at UTC+1 gives 09-05, and
    // near midnight the date changes too.
    const QDateTime localTime = startedAt.toLocalTime();
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Pads with a zero, so 3 becomes "03"; names with four-digit years then sort as text in time
    // order.
    const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return kCloudBackupPrefix + QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month())
           + QLatin1Char('-') + twoDigits(date.day()) + QLatin1Char('_') + twoDigits(time.hour()) + QLatin1Char('-')
           + twoDigits(time.minute()) + QStringLiteral(".db");
}

void sortCloudBackupsNewestFirst(QList<CloudBackupFile> &files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const CloudBackupFile &a, const CloudBackupFile &b) { return a.modified > b.modified; });
}
