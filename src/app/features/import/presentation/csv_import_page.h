#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/import/data/csv_import_result.h"

#include <QCoroTask>

#include <optional>

class AppLocalizations;
class BusyIndicator;
class ProviderContainer;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The CSV import screen: the user picks a file, sees the recognised format and how many items it
// holds, and imports them into the active vault (the local vault in local vault mode, the
// server vault otherwise), skipping items the vault already holds. Opened full-screen over its
// host without arguments; it closes itself after a successful import.
class CsvImportPage : public AppBarPage
{
    Q_OBJECT
public:
    struct State
    {
        bool busy = false;
        std::optional<VaultCsvImportResult> result;
        std::optional<QString> fileName;
        std::optional<QString> error;
        // Items handled and all items, while an import runs.
        std::optional<std::pair<int, int>> progress;
    };

    CsvImportPage(QWidget *host, ProviderContainer &container);
    static CsvImportPage *open(QWidget *host, ProviderContainer &container);

    const State &state() const { return m_state; }

    // The pick button: the file dialog, then reading and parsing the file off the UI thread.
    QCoro::Task<> pickAndParse();
    // The import button.
    QCoro::Task<> runImport();

private:
    void build();
    QFrame *supportedFormatsPanel();
    QFrame *detectedFormatBadge();
    void setState(State state);
    void render();
    void renderTexts(const AppLocalizations &l);
    QString errorTextOf(std::exception_ptr failure, const AppLocalizations &l) const;

    ProviderContainer &m_container;
    State m_state;
    bool m_dismissed = false;

    QLabel *m_description = nullptr;
    QLabel *m_formatsTitle = nullptr;
    QPushButton *m_pick = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_resultBox = nullptr;
    QLabel *m_badgeText = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_import = nullptr;
    BusyIndicator *m_importBusy = nullptr;
    QProgressBar *m_progress = nullptr;
};
