#pragma once

#include "foundation/state/provider.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class WorkerRunner;

// Decrypted attachments on disk, in the private temporary directory only. Files are written off
// the UI thread and securely deleted when their holder lets them go, or for all holders at once
// when the vault session ends (lock, sign-out): nothing decrypted outlives the session on disk.
class AttachmentFiles
{
public:
    explicit AttachmentFiles(WorkerRunner &runner) : m_runner(runner) {}

    // The session now; a write started in it is refused once it has ended.
    quint64 session() const { return m_session; }

    // Writes the bytes under the attachment's own name (its last path component; a suffix when
    // taken) and gives the path. The buffer is zero-filled once written, so pass the only copy.
    // Fails with "invalid_file_name" for a name that leaves nothing usable, with "vault_locked"
    // when `session` has ended (nothing stays on disk then), or with the file system's error.
    QCoro::Task<QString> write(QString fileName, QByteArray bytes, quint64 session);

    // Starts the secure deletion of these files without waiting for it.
    void discard(const QStringList &paths);
    // The session ended: every file written in it goes.
    void endSession();

    QStringList paths() const { return QStringList(m_paths.cbegin(), m_paths.cend()); }

private:
    WorkerRunner &m_runner;
    QSet<QString> m_paths;
    quint64 m_session = 0;
};

std::shared_ptr<AttachmentFiles> makeAttachmentFiles(Ref &ref);

inline const Provider<AttachmentFiles> attachmentFilesProvider{makeAttachmentFiles};
