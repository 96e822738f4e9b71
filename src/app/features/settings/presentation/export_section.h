#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>

// "Export data": writes the active vault's items, decrypted, to a CSV or JSON file after a
// security warning. Items not decrypted yet are decrypted first, with the progress under the
// row; the outcome names the file, the number of items written and those that could not be
// decrypted. One export runs at a time.
class ExportSection : public SettingsSection
{
    Q_OBJECT
public:
    enum class Format { Csv, Json };

    ExportSection(ProviderContainer &container, QWidget *parent = nullptr);

    bool isExporting() const { return m_exporting; }
    SettingsLinkRow *csvRow() const { return m_csv; }
    SettingsLinkRow *jsonRow() const { return m_json; }
    // Asks for the confirmation and exports on a yes.
    void confirmAndExport(Format format);

private:
    QCoro::Task<> exportItems(Format format);
    void setExporting(bool exporting);
    void showProgress(int done, int total);

    ProviderContainer &m_container;
    SettingsLinkRow *m_csv;
    SettingsLinkRow *m_json;
    bool m_exporting = false;
    Format m_format = Format::Csv;
};
