#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One backup stored at a provider. `id` is the provider's own handle, handed back unchanged to
// downloadBackup; `modified` orders the list and is shown in the restore picker.
struct CloudBackupFile
{
    QString id;
    QString name;
    QDateTime modified;

    bool operator==(const CloudBackupFile &) const = default;
};
