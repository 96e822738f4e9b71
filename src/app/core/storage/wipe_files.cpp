/*
 * Deletes files one after another, going on past a failure so that one stuck file does not keep
 * the others.
 */
#include "core/storage/wipe_files.h"

#include "core/coded_failures.h"
#include "core/storage/secure_file_deleter.h"

#include <QFileInfo>

QCoro::Task<> wipeFiles(QStringList files, QStringList wholeCopies)
{
    // Collects bare file names, so the failure's text shows no directories.
    QStringList left;
    for (const QString &file : files) {
        auto wiping = SecureFileDeleter::removeFile(file, wholeCopies.contains(file) ? 3 : 1);
        if (!co_await wiping)
            left << QFileInfo(file).fileName();
    }
    if (!left.isEmpty())
        throw DetailedException(QStringLiteral("wipe_incomplete"),
                                QStringLiteral("not deleted: ") + left.join(QStringLiteral(", ")));
}
