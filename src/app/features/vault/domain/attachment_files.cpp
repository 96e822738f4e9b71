/*
 * Writes decrypted attachments to private temporary files on a worker and tracks their paths until
 * they are discarded. A session counter ties each write to the vault session it began in: it is
 * compared before the worker starts and again when the worker is done. Ending the session raises
 * the counter and discards the tracked files, and the provider hooks that to the vault session's
 * end.
 */
#include "features/vault/domain/attachment_files.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/storage/secure_file_deleter.h"
#include "features/vault/domain/vault_session_end.h"
#include "foundation/worker/worker_runner.h"
#include "platform/files/private_temp_file.h"

#include <utility>

namespace {

// The path is taken by value because the deletion may still be running after the caller's list is
// gone.
QCoro::Task<> wipe(QString path)
{
    QCoro::Task<bool> wiping = SecureFileDeleter::deleteFile(path);
    co_await std::move(wiping);
}

} // namespace

QCoro::Task<QString> AttachmentFiles::write(QString fileName, QByteArray bytes, quint64 session)
{
    const std::optional<QString> baseName = privateTempBaseName(fileName);
    if (!baseName) {
        SecureFileDeleter::zeroBytes(bytes);
        throw CodedException(QStringLiteral("invalid_file_name"));
    }
    if (session != m_session) {
        SecureFileDeleter::zeroBytes(bytes);
        throw CodedException(QStringLiteral("vault_locked"));
    }
    // The worker holds the only reference, so the zero-fill reaches the bytes themselves.
    auto job = [name = *baseName, bytes = std::move(bytes)]() mutable {
        // A guard, so the bytes are zeroed after the write returns and also when it throws.
        struct Wipe
        {
            QByteArray &bytes;
            ~Wipe() { SecureFileDeleter::zeroBytes(bytes); }
        } wipe{bytes};
        return writePrivateTempFile(name, bytes);
    };
    QCoro::Task<QString> writing = m_runner.run(std::move(job));
    const QString path = co_await std::move(writing);
    // The session may have ended during the write. endSession() saw only tracked paths, and this
    // one is not tracked yet, so it must be discarded here.
    if (session != m_session) {
        discard({path});
        throw CodedException(QStringLiteral("vault_locked"));
    }
    m_paths.insert(path);
    co_return path;
}

void AttachmentFiles::discard(const QStringList &paths)
{
    for (const QString &path : paths) {
        m_paths.remove(path);
        // Not awaited: the deleter reports its own failures and never throws.
        launchReported(wipe(path), QStringLiteral("attachment file deletion"));
    }
}

void AttachmentFiles::endSession()
{
    ++m_session;
    discard(paths());
}

std::shared_ptr<AttachmentFiles> makeAttachmentFiles(Ref &ref)
{
    auto files = std::make_shared<AttachmentFiles>(ref.read(workerRunnerProvider));
    // Held weakly, so the callback does not keep the files object alive.
    onServerVaultSessionEnd(ref, [weak = std::weak_ptr<AttachmentFiles>(files)] {
        if (const auto held = weak.lock())
            held->endSession();
    });
    return files;
}
