/*
 * Runs the CSV import screen as two coroutines over one State value. pickAndParse() asks for a
 * file, parses it on a worker and stores either a result or an error text; runImport() then writes
 * the items of that result into the vault and closes the page. Both change the page through
 * setState(), which redraws the widgets from the state, and the busy flag keeps reading and
 * importing from overlapping. The page can be closed or deleted during an await, so both check for
 * that before they touch it again.
 */
#include "features/import/presentation/csv_import_page.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/import/data/csv_file_source.h"
#include "features/import/data/csv_format_error.h"
#include "features/import/data/vault_csv_importer.h"
#include "features/import/domain/csv_vault_import.h"
#include "features/import/presentation/csv_format_label.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/worker/worker_runner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The file could be opened, but gave no text (unreadable, or not UTF-8).
struct UnreadableCsvFile
{
};

// The text can be selected with the mouse, so a user can copy an error message or a file name.
QLabel *wrappingLabel(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The order here is the order of the chips on the page. A new format needs an entry here as well
// as a label in csvFormatLabel(), or its chip is missing.
constexpr DetectedCsvFormat kFormats[] = {DetectedCsvFormat::Bitwarden, DetectedCsvFormat::Chrome,
                                          DetectedCsvFormat::Firefox, DetectedCsvFormat::Safari,
                                          DetectedCsvFormat::LastPass};

} // namespace

CsvImportPage::CsvImportPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("csvImportPage")), m_container(container)
{
    // The widgets must exist first: both the localization callback and render() write to them
    // without null checks.
    build();
    // A page that was dismissed may still exist for a while, so a QPointer alone doesn't tell the
    // coroutines to stop; this flag does.
    connect(this, &OverlayPage::dismissed, this, [this] { m_dismissed = true; });
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    render();
}

CsvImportPage *CsvImportPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<CsvImportPage>(host, container);
}

// Creates the widgets once and leaves the translated texts to renderTexts() and visibility to
// render().
void CsvImportPage::build()
{
    const ColorScheme s = AppTheme::scheme();
    // Lets the back button be reached with Tab, as the tab order set at the end of this method
    // starts with it.
    bar()->backButton()->setFocusPolicy(Qt::StrongFocus);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("body"));
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);

    m_description = wrappingLabel("description", column);
    ColorRoles::setRole(m_description, ColorRoles::kMuted);
    body->addWidget(m_description);
    body->addWidget(supportedFormatsPanel());

    m_pick = new QPushButton(column);
    m_pick->setObjectName(QStringLiteral("pickFile"));
    m_pick->setIcon(SvgIcon::icon(QStringLiteral("upload"), s.onPrimary, 18));
    m_pick->setAutoDefault(false);
    connect(m_pick, &QPushButton::clicked, this, [this] { pickAndParse(); });
    body->addWidget(m_pick, 0, Qt::AlignLeft);

    m_fileName = wrappingLabel("fileName", column);
    ColorRoles::setRole(m_fileName, ColorRoles::kMuted);
    QFont small = m_fileName->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_fileName->setFont(small);
    body->addWidget(m_fileName);

    m_error = wrappingLabel("error", column);
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    body->addWidget(m_error);

    m_resultBox = new QWidget(column);
    m_resultBox->setObjectName(QStringLiteral("result"));
    auto *result = new QVBoxLayout(m_resultBox);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(12);
    result->addWidget(detectedFormatBadge(), 0, Qt::AlignLeft);
    m_preview = wrappingLabel("preview", m_resultBox);
    result->addWidget(m_preview);
    m_import = new QPushButton(m_resultBox);
    m_import->setObjectName(QStringLiteral("import"));
    m_import->setAutoDefault(false);
    // Keeps the button from shrinking to the size of the busy indicator when renderTexts() removes
    // its text.
    m_import->setMinimumWidth(180);
    // A layout inside the button itself centres the busy indicator on it, in the place where the
    // text stands when no work is running.
    auto *importRow = new QHBoxLayout(m_import);
    importRow->setContentsMargins(0, 0, 0, 0);
    m_importBusy = new BusyIndicator(18, m_import);
    m_importBusy->setObjectName(QStringLiteral("importBusy"));
    importRow->addWidget(m_importBusy, 0, Qt::AlignCenter);
    connect(m_import, &QPushButton::clicked, this, [this] { runImport(); });
    result->addWidget(m_import, 0, Qt::AlignLeft);
    m_progress = new QProgressBar(m_resultBox);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(true);
    result->addWidget(m_progress);
    body->addWidget(m_resultBox);
    body->addStretch(1);

    auto *scroll = new CenteredScrollLayout(column, nullptr, 560);
    scroll->setObjectName(QStringLiteral("scroll"));
    setBody(scroll);
    // Qt links the tab order only between widgets of one window, so this has to follow setBody(),
    // which brings the column into the page.
    setTabOrder(bar()->backButton(), m_pick);
    setTabOrder(m_pick, m_import);
}

// The panel is created without a parent; the layout that the caller adds it to takes it over. The
// title stays empty until renderTexts() fills it.
QFrame *CsvImportPage::supportedFormatsPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("supportedFormats"));
    ColorRoles::setRole(panel, ColorRoles::kCard);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    m_formatsTitle = new QLabel(panel);
    m_formatsTitle->setObjectName(QStringLiteral("supportedFormatsTitle"));
    QFont heading = m_formatsTitle->font();
    heading.setWeight(QFont::DemiBold);
    m_formatsTitle->setFont(heading);
    column->addWidget(m_formatsTitle);
    auto *chips = new QWidget(panel);
    auto *flow = new FlowLayout(chips, 8);
    for (const DetectedCsvFormat format : kFormats) {
        auto *chip = new QLabel(csvFormatLabel(format), chips);
        chip->setObjectName(QStringLiteral("formatChip"));
        ColorRoles::setRole(chip, ColorRoles::kChip);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return panel;
}

// Built once with an empty text. It sits in the result box, so it shows only when there is a
// result, and renderTexts() then names the format.
QFrame *CsvImportPage::detectedFormatBadge()
{
    const ColorScheme s = AppTheme::scheme();
    auto *badge = new QFrame;
    badge->setObjectName(QStringLiteral("detectedFormat"));
    Shapes::setShape(badge, Shapes::kPill);
    ColorRoles::setRole(badge, ColorRoles::kPrimaryContainer);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 5, 14, 5);
    row->setSpacing(6);
    auto *icon = new QLabel(badge);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("check"), s.onPrimaryContainer, 16, devicePixelRatioF()));
    row->addWidget(icon);
    m_badgeText = new QLabel(badge);
    m_badgeText->setObjectName(QStringLiteral("detectedFormatText"));
    row->addWidget(m_badgeText);
    return badge;
}

// The one place that assigns m_state, so the widgets can't fall behind it. The whole state is
// replaced: a caller that wants to change one field starts from a copy of m_state, while a fresh
// State drops the earlier result and error.
void CsvImportPage::setState(State state)
{
    m_state = std::move(state);
    render();
}

// Derives every visible and enabled flag from m_state, so it can be called at any time and in any
// state.
void CsvImportPage::render()
{
    if (const auto l = LocalizationScope::localizationsNear(this))
        renderTexts(*l);
    m_pick->setEnabled(!m_state.busy);
    // While a file is read or an import runs, Escape doesn't leave the page.
    bar()->setEscapeGoesBack(!m_state.busy);
    m_fileName->setVisible(m_state.fileName.has_value());
    m_fileName->setText(m_state.fileName.value_or(QString()));
    m_error->setVisible(m_state.error.has_value());
    m_error->setText(m_state.error.value_or(QString()));
    m_resultBox->setVisible(m_state.result.has_value());
    // A file that parsed but held no items still shows its format and preview; only the import
    // button stays disabled.
    const bool hasItems = m_state.result && !m_state.result->items.isEmpty();
    m_import->setEnabled(!m_state.busy && hasItems);
    // Reading a file is busy too, but has no result yet, so the indicator appears only during an
    // import.
    m_importBusy->setVisible(m_state.busy && m_state.result.has_value());
    m_progress->setVisible(m_state.progress.has_value());
    if (m_state.progress) {
        // QProgressBar treats a range of 0 to 0 as an endless busy animation, so a total of 0
        // becomes a range of 0 to 1.
        m_progress->setRange(0, std::max(1, m_state.progress->second));
        m_progress->setValue(m_state.progress->first);
    }
}

// Runs on its own when the localizations arrive and also from render(), because several texts
// depend on the state: the button text, the counts and the progress.
void CsvImportPage::renderTexts(const AppLocalizations &l)
{
    bar()->setTexts(l.csvImportTitle(), l.commonBack());
    m_description->setText(l.csvImportDescription());
    m_formatsTitle->setText(l.csvImportSupportedFormatsTitle());
    m_pick->setText(l.csvImportPickFile());
    m_pick->setAccessibleName(l.csvImportPickFile());
    m_import->setAccessibleName(l.csvImportButton());
    // Emptied while busy to make room for the indicator; the accessible name above stays, so the
    // button keeps its name for screen readers.
    m_import->setText(m_state.busy ? QString() : l.csvImportButton());
    if (m_state.result) {
        m_badgeText->setText(l.csvImportDetectedFormat(csvFormatLabel(m_state.result->format)));
        m_preview->setText(l.csvImportPreview(int(m_state.result->items.size()), m_state.result->skipped));
    }
    if (m_state.progress) {
        const QString text = l.csvImportProgress(m_state.progress->first, m_state.progress->second);
        m_progress->setFormat(text);
        m_progress->setAccessibleName(text);
    }
}

// Rethrows the stored exception to sort it by type. The pointer must not be null, which holds for
// the one caller, as it asks only after a failure.
QString CsvImportPage::errorTextOf(std::exception_ptr failure, const AppLocalizations &l) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const UnreadableCsvFile &) {
        return l.csvImportErrorRead();
    } catch (const CsvFormatError &error) {
        // The unknown format has a text of its own; any other code is put into the general format
        // message.
        if (error.code() == u"csv_format_unknown")
            return l.csvImportErrorUnknownFormat();
        return l.csvImportErrorFormat(error.code());
    } catch (...) {
        return failureText(l, std::current_exception());
    }
}

QCoro::Task<> CsvImportPage::pickAndParse()
{
    if (m_state.busy)
        co_return;
    // Clears the previous file, result and error before the dialog opens, so a cancelled choice
    // leaves an empty page, not the old result.
    setState(State{});
    QPointer<CsvImportPage> self(this);
    QCoro::Task<std::optional<PickedCsvFile>> picking = m_container.read(csvFileSourceProvider).pickCsvFile();
    const std::optional<PickedCsvFile> picked = co_await picking;
    // Nothing was chosen, the page is gone, or another pick began reading while this dialog was
    // open; the page isn't marked busy during the dialog, so this has to be checked again here.
    // The QPointer lives in the coroutine's frame and can be read even after the page is deleted.
    if (!picked || !self || m_state.busy)
        co_return;
    State reading;
    reading.fileName = picked->name;
    reading.busy = true;
    setState(reading);

    std::optional<VaultCsvImportResult> result;
    std::exception_ptr failure;
    try {
        // Reading and parsing a large file takes a while; the page stays responsive meanwhile.
        auto readAndParse = [path = picked->path] {
            // Works on its own copy of the path and on nothing that belongs to the page, which may
            // go away meanwhile.
            const std::optional<QString> text = readCsvFileText(path);
            if (!text)
                throw UnreadableCsvFile{};
            return VaultCsvImporter::parse(*text);
        };
        QCoro::Task<VaultCsvImportResult> parsing = m_container.read(workerRunnerProvider).run(std::move(readAndParse));
        result = co_await parsing;
    } catch (...) {
        // Only kept here: turning it into a text needs the page's localizations, and whether the
        // page still exists is checked below.
        failure = std::current_exception();
    }
    if (!self || m_dismissed)
        co_return;
    // A fresh state has busy off, so this also ends the reading state and enables the buttons
    // again.
    State parsed;
    parsed.fileName = picked->name;
    if (failure) {
        const auto l = LocalizationScope::localizationsNear(this);
        parsed.error = l ? errorTextOf(failure, *l) : QString();
    } else {
        parsed.result = std::move(result);
    }
    setState(parsed);
}

// Needs a parsed result with at least one item. A failed import leaves the result on the page, so
// the button can be pressed again.
QCoro::Task<> CsvImportPage::runImport()
{
    if (m_state.busy || !m_state.result || m_state.result->items.isEmpty())
        co_return;
    // Kept for the whole import: one import writes into one vault.
    const std::shared_ptr<VaultStore> vault = m_container.read(vaultStoreProvider).shared_from_this();
    const auto l = LocalizationScope::localizationsNear(this);
    // Checked before the state changes, so the page stays as it was and the user can try again
    // later.
    if (!vault->isLoaded()) {
        if (l)
            SnackBar::show(this, l->csvImportErrorNotLoaded());
        co_return;
    }
    // Copied out of m_state, because setState() replaces that object on each progress report while
    // the import still uses the items.
    const QList<VaultItem> items = m_state.result->items;
    const int skipped = m_state.result->skipped;
    State running = m_state;
    running.busy = true;
    running.progress = std::pair(0, int(items.size()));
    setState(running);

    QPointer<CsvImportPage> self(this);
    // Starts from the current state, so busy and the result stay set. A report of 3 out of 10
    // gives the pair (3, 10), which render() shows as value 3 in a range of 0 to 10.
    const auto progress = [self](int done, int total) {
        if (!self || self->m_dismissed)
            return;
        State now = self->m_state;
        now.progress = std::pair(done, total);
        self->setState(now);
    };
    std::optional<CsvVaultImportCounts> counts;
    std::exception_ptr failure;
    try {
        QCoro::Task<CsvVaultImportCounts> importing = importIntoVault(*vault, m_container.read(workerRunnerProvider),
                                                                      items, progress);
        counts = co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without a page there is nothing left to update, so the outcome is not reported.
    if (!self || m_dismissed)
        co_return;
    State done = m_state;
    done.busy = false;
    done.progress.reset();
    if (failure) {
        setState(done);
        if (l)
            SnackBar::show(this, l->csvImportErrorGeneric(failureText(*l, failure)), true);
        co_return;
    }
    setState(done);
    // Shown on the parent, since this page closes right after and would take the message with it.
    // The counts are set here, as the failure branch has already returned.
    if (l)
        SnackBar::show(parentWidget(), l->csvImportSuccess(counts->imported, counts->duplicates, skipped));
    dismiss();
}
