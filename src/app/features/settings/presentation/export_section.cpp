/*
 * Exports the open vault as CSV or JSON from two settings rows. A click leads through a warning
 * dialog to exportItems(), which decrypts the items, has the export service write them and reports
 * the outcome in a snack bar. The steps share two fields: m_exporting keeps a second export from
 * starting, and m_format tells showProgress() which row carries the progress text.
 */
#include "features/settings/presentation/export_section.h"

#include "core/failure_text.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "features/vault/domain/vault_store.h"
#include "features/export/data/vault_export_service.h"
#include "features/export/domain/vault_export_items.h"

#include <QPointer>

ExportSection::ExportSection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("download"), QStringLiteral("exportSection"),
                      &AppLocalizations::settingsExportSection, parent),
      m_container(container)
{
    m_csv = addLinkRow(QStringLiteral("table"), QStringLiteral("exportCsvRow"), &AppLocalizations::exportCsvLabel);
    m_json = addLinkRow(QStringLiteral("code"), QStringLiteral("exportJsonRow"), &AppLocalizations::exportJsonLabel);
    connect(m_csv, &SettingsLinkRow::activated, this, [this] { confirmAndExport(Format::Csv); });
    connect(m_json, &SettingsLinkRow::activated, this, [this] { confirmAndExport(Format::Json); });
}

void ExportSection::confirmAndExport(Format format)
{
    const auto l = AppLocalizations::of(this);
    // The flag is set only after the confirmation, so exportItems() checks it again.
    if (!l || m_exporting)
        return;
    QDialog *dialog = SmallDialogs::confirm(this, l->exportWarningTitle(), l->exportWarningMessage(), l->commonCancel(),
                                            l->exportConfirmButton(), true, [this, format] { exportItems(format); });
    dialog->setObjectName(QStringLiteral("exportWarning"));
}

QCoro::Task<> ExportSection::exportItems(Format format)
{
    const auto l = AppLocalizations::of(this);
    // With no vault open there is nothing to write, and nothing to say.
    if (!l || m_exporting || !m_container.read(vaultStoreProvider).isLoaded())
        co_return;
    // The section can be destroyed while a co_await is suspended. After one, members are reached
    // only through `self`, once it is checked, and the container through the local reference.
    QPointer<ExportSection> self(this);
    ProviderContainer &container = m_container;
    m_format = format;
    setExporting(true);

    std::exception_ptr failure;
    QString path;
    VaultExportItems items;
    try {
        QCoro::Task<VaultExportItems> decrypting = activeVaultItemsForExport(container, [self](int done, int total) {
            if (self)
                self->showProgress(done, total);
        });
        items = co_await decrypting;
        if (self) // the decryption is over; the file dialog follows
            self->showProgress(0, 0);
        VaultExportService &service = container.read(vaultExportServiceProvider);
        QCoro::Task<QString> writing = format == Format::Csv ? service.exportCsv(items.items)
                                                             : service.exportJson(items.items);
        path = co_await writing;
    } catch (...) {
        // Kept rather than handled here, so that success, failure and cancelling all pass the
        // `self` check and free the rows below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->setExporting(false);
    // Cancelling ends without a message, but only after the rows are free again.
    if (hasFailureCode(failure, u"export_cancelled"))
        co_return;
    if (failure) {
        SnackBar::show(self, l->exportErrorMessage(failureText(*l, failure)), true);
        co_return;
    }
    QString message = l->exportSuccessMessage(path) + QLatin1Char('\n') + l->exportItemCount(int(items.items.size()));
    // A partial export still counts as a success: with 2 undecryptable items the message gains a
    // third line and is shown with the same flag as a failure.
    if (items.undecryptable > 0)
        message += QLatin1Char('\n') + l->exportUndecryptableCount(items.undecryptable);
    SnackBar::show(self, message, items.undecryptable > 0, 6000);
}

void ExportSection::setExporting(bool exporting)
{
    m_exporting = exporting;
    m_csv->setBusy(exporting);
    m_json->setBusy(exporting);
    // Clears what the last progress call left, also when the decryption threw before reaching its
    // own clearing call.
    if (!exporting)
        showProgress(0, 0);
}

void ExportSection::showProgress(int done, int total)
{
    const auto l = AppLocalizations::of(this);
    // Text appears only while work remains: 3 of 10 is shown, whereas 10 of 10 and the clearing
    // call's 0 of 0 give an empty string.
    const QString text = l && total > 0 && done < total ? l->exportDecryptProgress(done, total) : QString();
    // Under the row of the export that runs; both rows are busy meanwhile.
    SettingsLinkRow *running = m_format == Format::Csv ? m_csv : m_json;
    // Both rows are set on each call, so a row that is not exporting keeps no old progress text.
    for (SettingsLinkRow *row : {m_csv, m_json})
        row->setTexts(row->title(), row == running && m_exporting ? text : QString());
}
