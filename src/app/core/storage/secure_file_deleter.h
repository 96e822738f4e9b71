#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// Deletes files that may hold vault data by overwriting them first (random passes, then
// zeros), truncating and unlinking them. Never throws: failures leave a debug line.
class SecureFileDeleter
{
public:
    // True when the file was overwritten (if it had content) and deleted; false when it did
    // not exist or a step failed (the file is then still unlinked plainly if possible).
    // Links are never followed: a link is removed, its target left alone. A request for a file
    // whose wipe is under way waits for that wipe and shares its result.
    static QCoro::Task<bool> deleteFile(QString path, int passes = 1);
    // The same for a clean-up that wants the file gone: true also when it was not there or was
    // removed meanwhile by someone else; false only when a step failed.
    static QCoro::Task<bool> removeFile(QString path, int passes = 1);
    // removeFile for code already on a worker thread of its own, which may wait: blocks until done.
    static bool removeFileNow(const QString &path, int passes = 1);

    // Wipes every plain file directly inside the private temporary directory; directories,
    // links and other entries stay. Gives the number of files wiped.
    static QCoro::Task<int> cleanTempDir();

    // Zero-fills the bytes in place. A buffer shared with another QByteArray is detached
    // first, so pass the only copy.
    static void zeroBytes(QByteArray &bytes);
};
