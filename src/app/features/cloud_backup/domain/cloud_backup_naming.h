#pragma once

#include "features/cloud_backup/domain/cloud_backup_file.h"

#include <QDateTime>
#include <QString>

// Listings recognise backups by this prefix of their names.
inline const QString kCloudBackupPrefix = QStringLiteral("olvarin_backup_");

// The name of a backup started at the instant `startedAt`, written in this computer's local time
// whatever zone the instant comes in, so that every service names the same start alike:
// "olvarin_backup_2025-03-01_09-05.db". Two backups started in the same minute get the same
// name; each service resolves the clash.
QString cloudBackupName(const QDateTime &startedAt);

// Later modification first; the order of equal times is not defined.
void sortCloudBackupsNewestFirst(QList<CloudBackupFile> &files);
