#pragma once

#include "features/vault/domain/vault_item.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class ExportSaveDialog;
class QIODevice;
class WorkerRunner;

// Writes decrypted items as a plain, unencrypted file at a place the user picks in a save
// dialog, and answers the file's path. Cancelling the dialog fails with CodedException
// "export_cancelled" (shown as "Exception: export_cancelled", which callers pass over in
// silence); a file that cannot be written fails with the file system's message.
class VaultExportService
{
public:
    virtual ~VaultExportService() = default;
    // "olvarin_export.json": {"encrypted":false,"items":[…]}, compact UTF-8.
    virtual QCoro::Task<QString> exportJson(QList<VaultItem> items) = 0;
    // "olvarin_export.csv": a header line and one line per item, each ended by a line feed.
    virtual QCoro::Task<QString> exportCsv(QList<VaultItem> items) = 0;
};

class PlainFileVaultExportService : public VaultExportService
{
public:
    PlainFileVaultExportService(ExportSaveDialog &dialog, WorkerRunner &worker);

    QCoro::Task<QString> exportJson(QList<VaultItem> items) override;
    QCoro::Task<QString> exportCsv(QList<VaultItem> items) override;

private:
    // Asks for the path, then streams the file there on a worker through `write`: created (or
    // replaced) readable by the owner alone, since it holds every secret in the clear.
    QCoro::Task<QString> saveFile(QString proposedFileName, std::function<void(QIODevice &)> write);

    ExportSaveDialog &m_dialog;
    WorkerRunner &m_worker;
};

extern const Provider<VaultExportService> vaultExportServiceProvider;
