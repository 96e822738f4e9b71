/*
 * Writes vault items as JSON or CSV to a file the user picks. exportJson and exportCsv each wrap
 * their format in a function that writes to a device, and saveFile asks for the target, then opens
 * the file and runs that function on the worker. Items are converted and written one by one, so
 * the whole text is never held in memory. Failures travel as exceptions, and a returned path means
 * that all writing steps succeeded.
 */
#include "features/export/data/vault_export_service.h"

#include "core/coded_failures.h"
#include "features/export/data/export_save_dialog.h"
#include "features/export/data/vault_export_format.h"
#include "core/ordered_json.h"
#include "foundation/worker/worker_runner.h"

#include <QFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// write returns the number of bytes taken, or -1 on error, so one comparison catches both a short
// and a failed write.
void writeAll(QIODevice &device, const QByteArray &bytes)
{
    if (device.write(bytes) != bytes.size())
        throw DetailedException(QStringLiteral("export_write_failed"), device.errorString());
}

} // namespace

// The service keeps references to the dialog and the worker, so both must outlive it.
const Provider<VaultExportService> vaultExportServiceProvider{[](Ref &ref) -> std::shared_ptr<VaultExportService> {
    return std::make_shared<PlainFileVaultExportService>(ref.read(exportSaveDialogProvider),
                                                         ref.read(workerRunnerProvider));
}};

PlainFileVaultExportService::PlainFileVaultExportService(ExportSaveDialog &dialog, WorkerRunner &worker)
    : m_dialog(dialog), m_worker(worker)
{
}

QCoro::Task<QString> PlainFileVaultExportService::exportJson(QList<VaultItem> items)
{
    // A named job, not a converted temporary (docs/coroutines.md, rule 3).
    std::function<void(QIODevice &)> write = [items](QIODevice &out) {
        writeAll(out, VaultExportFormat::kJsonHead);
        for (qsizetype i = 0; i < items.size(); ++i) {
            QByteArray object = VaultExportFormat::itemToJson(items.at(i)).toJson();
            // The comma goes before each object but the first: two items give [a,b], and an empty
            // list gives [] between head and tail.
            if (i > 0)
                object.prepend(',');
            writeAll(out, object);
        }
        writeAll(out, VaultExportFormat::kJsonTail);
    };
    QCoro::Task<QString> saved = saveFile(QStringLiteral("olvarin_export.json"), std::move(write));
    co_return co_await saved;
}

QCoro::Task<QString> PlainFileVaultExportService::exportCsv(QList<VaultItem> items)
{
    std::function<void(QIODevice &)> write = [items](QIODevice &out) {
        writeAll(out, VaultExportFormat::kCsvHeader);
        for (const VaultItem &item : items)
            writeAll(out, VaultExportFormat::csvLine(item));
    };
    QCoro::Task<QString> saved = saveFile(QStringLiteral("olvarin_export.csv"), std::move(write));
    co_return co_await saved;
}

QCoro::Task<QString> PlainFileVaultExportService::saveFile(QString proposedFileName,
                                                           std::function<void(QIODevice &)> write)
{
    QCoro::Task<std::optional<QString>> choosing = m_dialog.chooseTarget(proposedFileName);
    const std::optional<QString> target = co_await choosing;
    // Cancelling is an exception, so callers never receive an empty path. No file has been touched
    // at this point.
    if (!target)
        throw CodedException(QStringLiteral("export_cancelled"));
    const QString path = *target;
    // The job holds copies and no `this`, as it runs on the worker.
    auto job = [path, write = std::move(write)] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
            throw DetailedException(QStringLiteral("export_write_failed"), file.errorString());
        // An existing file keeps its mode when opened; narrow it before anything is written.
        if (!file.setPermissions(kOwnerOnly))
            throw DetailedException(QStringLiteral("export_write_failed"), file.errorString());
        write(file);
        // Earlier writes may have reached only QFile's buffer, so an error such as a full disk can
        // first show here.
        if (!file.flush())
            throw DetailedException(QStringLiteral("export_write_failed"), file.errorString());
        file.close();
        // close returns nothing, so its outcome has to be read from the error state.
        if (file.error() != QFileDevice::NoError)
            throw DetailedException(QStringLiteral("export_write_failed"), file.errorString());
    };
    QCoro::Task<void> written = m_worker.run(std::move(job));
    co_await written;
    co_return path;
}
