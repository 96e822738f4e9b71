#pragma once

#include "features/cloud_backup/domain/cloud_backup_file.h"

#include <QDateTime>
#include <QString>

// Listings recognise backups by this prefix of their names.
inline const QString kCloudBackupPrefix = QStringLiteral("olvarin_backup_");

// The name of a backup started at `localTime`: "olvarin_backup_2025-03-01_09-05.db". Two
// backups started in the same minute get the same name; each service resolves the clash.
QString cloudBackupName(const QDateTime &localTime);

// Later modification first; the order of equal times is not defined.
void sortCloudBackupsNewestFirst(QList<CloudBackupFile> &files);
