#pragma once

#include "features/cloud_backup/domain/cloud_backup_file.h"

#include <QDialog>
#include <QList>

#include <optional>

class AppLocalizations;

// Picks the backup to restore: one row per backup in the order given (newest first), with its
// name and when it was written; a row closes the dialog with that backup, Cancel with none.
class BackupPickerDialog : public QDialog
{
    Q_OBJECT
public:
    BackupPickerDialog(QWidget *parent, const AppLocalizations &l, const QList<CloudBackupFile> &files);

    // Set once a row was chosen (the dialog is then accepted).
    const std::optional<CloudBackupFile> &chosen() const { return m_chosen; }
    void choose(int index);

private:
    QList<CloudBackupFile> m_files;
    std::optional<CloudBackupFile> m_chosen;
};
