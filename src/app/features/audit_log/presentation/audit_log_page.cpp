/*
 * Shows the audit log's state and turns clicks into calls on its notifier. The constructor builds
 * the fixed parts: filter, scroll area, pager and the frame around them. A click starts a notifier
 * operation, the operation changes the state, and the subscription answers with render(), so no
 * handler touches the entries itself. render() lets the frame choose between page, error and empty
 * text, and renderPage() rebuilds the entry list and sets the filter and pager from the page's
 * data. A change of language goes through render() as well.
 */
#include "features/audit_log/presentation/audit_log_page.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/round_badge.h"
#include "core/widgets/page_state_frame.h"
#include "core/widgets/svg_icon.h"
#include "features/audit_log/domain/audit_log_notifier.h"
#include "features/audit_log/presentation/audit_action_style.h"
#include "features/audit_log/presentation/audit_entry_text.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "l10n/app_localizations.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text is set explicitly because a QLabel otherwise guesses the format, and an item name
// that looks like markup would be shown as rich text.
QLabel *plain(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The names an entry's target may stand for: the vault's items (in the trash too) and folders.
QHash<QString, QString> vaultNamesById(ProviderContainer &container)
{
    // Stays empty while the server vault is not loaded; entries then simply show no target line.
    QHash<QString, QString> names;
    const ServerVaultState state = container.read(serverVaultNotifierProvider);
    if (const ServerVaultStateLoaded *loaded = loadedState(state)) {
        for (const VaultFolder &folder : loaded->folders())
            names.insert(folder.id, folder.name);
        // Inserted after the folders, so an item would replace a folder with the same id.
        for (const VaultItemShell &shell : loaded->shells())
            names.insert(shell.id, shell.name);
    }
    return names;
}

} // namespace

AuditLogPage::AuditLogPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("auditLogPage")), m_container(container)
{
    m_refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));

    auto *filterBar = new QWidget;
    auto *filterRow = new QHBoxLayout(filterBar);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(8);
    auto *filterIcon = new QLabel(filterBar);
    filterIcon->setPixmap(
        SvgIcon::pixmap(QStringLiteral("filter"), AppTheme::scheme().primary, 20, devicePixelRatioF()));
    m_filterLabel = new QLabel(filterBar);
    m_filter = new QComboBox(filterBar);
    m_filter->setObjectName(QStringLiteral("actionFilter"));
    m_filterLabel->setBuddy(m_filter);
    filterRow->addWidget(filterIcon);
    filterRow->addWidget(m_filterLabel);
    filterRow->addWidget(m_filter, 1);

    auto *scroll = new QScrollArea;
    // Lets the holder take the width of the viewport, so the tiles fill the page and long details
    // can wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    m_entriesHolder = new QVBoxLayout(holder);
    m_entriesHolder->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);

    auto *pagerBar = new QWidget;
    auto *pagerColumn = new QVBoxLayout(pagerBar);
    pagerColumn->setContentsMargins(0, 0, 0, 0);
    pagerColumn->setSpacing(8);
    auto *line = new QFrame(pagerBar);
    line->setFrameShape(QFrame::HLine);
    pagerColumn->addWidget(line);
    auto *pager = new QHBoxLayout;
    m_pageInfo = plain(QString(), "pageInfo", pagerBar);
    m_previous = new QToolButton(pagerBar);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_previous->setIcon(SvgIcon::icon(QStringLiteral("chevron-left"), AppTheme::scheme().onSurface, 20));
    m_next = new QToolButton(pagerBar);
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_next->setIcon(SvgIcon::icon(QStringLiteral("chevron-right"), AppTheme::scheme().onSurface, 20));
    pager->addWidget(m_pageInfo, 1);
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    pagerColumn->addLayout(pager);

    // The filter and the pager stay while a page has no entries: another filter may have some.
    m_frame = new PageStateFrame(scroll, {.margins = QMargins(16, 12, 16, 8), .spacing = 8},
                                 {.error = QStringLiteral("auditLogError"), .empty = QStringLiteral("auditLogEmpty")});
    m_frame->addHeader(filterBar);
    m_frame->addFooter(pagerBar);
    setBody(m_frame);

    // The handlers below keep this reference, which relies on the notifier outliving the page.
    AuditLogNotifier &notifier = m_container.read(auditLogProvider.notifier);
    connect(m_refresh, &QToolButton::clicked, this,
            [&notifier] { launchReported(notifier.refresh(), QStringLiteral("audit log refresh")); });
    connect(m_previous, &QToolButton::clicked, this,
            [&notifier] { launchReported(notifier.previousPage(), QStringLiteral("audit log page")); });
    connect(m_next, &QToolButton::clicked, this,
            [&notifier] { launchReported(notifier.nextPage(), QStringLiteral("audit log page")); });
    // activated comes only from a choice by the user, not from setCurrentIndex(), so showing a
    // page's filter in the box does not start another load.
    connect(m_filter, &QComboBox::activated, this, [this, &notifier](int index) {
        // The item data holds the action code. The first choice carries an empty one, which
        // becomes no filter at all.
        const QString code = m_filter->itemData(index).toString();
        launchReported(notifier.setActionFilter(code.isEmpty() ? std::nullopt : std::optional<QString>(code)),
                       QStringLiteral("audit log filter"));
    });
    // The value passed in is ignored: render() reads the provider itself, so that it can serve a
    // change of language too.
    m_watch = m_container.listen(auditLogProvider, [this](auto) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        // Kept for later calls of render(), which come from the state and bring no catalogue with
        // them.
        m_l = &l;
        bar()->setTexts(l.auditLogPageTitle(), l.commonBack());
        PageAppBar::setActionText(m_refresh, l.auditLogRefresh());
        PageAppBar::setActionText(m_previous, l.auditLogPrevious());
        PageAppBar::setActionText(m_next, l.auditLogNext());
        m_filterLabel->setText(l.auditLogFilterAction());
        m_filter->setAccessibleName(l.auditLogFilterAction());
        m_frame->setEmptyText(l.auditLogEmpty());
        // Clearing and refilling change the current index, and no signal of that should leave the
        // box. The blocker lasts through render() below; the one in renderPage() restores the
        // state it found, so the two can nest.
        const QSignalBlocker quiet(m_filter);
        m_filter->clear();
        // The empty code must come first, since renderPage() falls back to index 0 for a filter it
        // cannot find.
        m_filter->addItem(l.auditLogFilterAll(), QString());
        for (const QString &code : knownAuditActions())
            m_filter->addItem(localizedAuditAction(l, code), code);
        render();
    });
}

AuditLogPage *AuditLogPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<AuditLogPage>(host, container);
}

void AuditLogPage::render()
{
    // A state change can arrive before the texts are bound; binding them calls render() again.
    if (!m_l)
        return;
    const AppLocalizations &l = *m_l;
    // The last callback fills the widgets and then tells the frame whether there are entries,
    // which decides between the list and the empty text. The pager and filter are updated in both
    // cases.
    m_frame->render(
        m_container.read(auditLogProvider),
        [&l](std::exception_ptr failure) { return l.auditLogError(failureText(l, failure)); },
        [this, &l](const AuditLogPageData &data) {
            renderPage(data, l);
            return !data.items.isEmpty();
        });
}

void AuditLogPage::renderPage(const AuditLogPageData &data, const AppLocalizations &l)
{
    const QSignalBlocker quiet(m_filter);
    // findData() gives -1 for a code that is not among the choices, and max() turns that into 0,
    // the choice for all actions. "vault.sync" is the fourth known code and so selects index 4.
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(data.action.value_or(QString()))));
    // The old list goes before a new one is added, also when the new page is empty. m_entries is a
    // QPointer, so a list that has been deleted reads as null here.
    if (m_entries)
        retire(m_entries);
    if (!data.items.isEmpty()) {
        auto *entries = new QWidget;
        m_entries = entries;
        entries->setObjectName(QStringLiteral("auditEntries"));
        auto *list = new QVBoxLayout(entries);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        // Collected once for the whole page, not for each entry, because it walks through all
        // folders and items of the vault.
        const QHash<QString, QString> names = vaultNamesById(m_container);
        for (const AuditLogEntry &entry : data.items)
            list->addWidget(entryTile(auditEntryText(entry, l, names), entry.action, entries));
        // Takes up the spare height, so that a few tiles stay at the top at their own size.
        list->addStretch();
        m_entriesHolder->addWidget(entries);
    }
    m_pageInfo->setText(l.auditLogPageInfo(data.page, data.totalPages(), data.totalCount));
    // The same limits the notifier applies in previousPage() and nextPage(). For 120 entries at 50
    // a page, page 1 enables only the next button and page 3 only the previous one.
    m_previous->setEnabled(data.page >= 2);
    m_next->setEnabled(data.hasNextPage());
}

// Takes the action code next to the finished texts because the icon, colour and tooltip depend on
// the code, while the title is already translated.
QWidget *AuditLogPage::entryTile(const AuditEntryText &text, const QString &action, QWidget *parent)
{
    const ColorScheme s = AppTheme::scheme();
    const AuditActionStyle style = auditActionStyle(action);
    // An action without a tone, such as an unknown one, falls back to the theme's primary colour.
    const QColor colour = style.tone ? toneColor(*style.tone, s.dark) : s.primary;
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("auditEntry"));
    ColorRoles::setRole(tile, ColorRoles::kCard);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    // The circle of an entry: the action's colour at a low alpha, its icon in the colour.
    row->addWidget(
        new RoundBadge(SvgIcon::pixmap(style.icon, colour, 18, tile->devicePixelRatioF()), colour, 32, 30, tile), 0,
        Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = plain(text.title, "entryTitle", tile);
    QFont semiBold = title->font();
    semiBold.setWeight(QFont::DemiBold);
    title->setFont(semiBold);
    texts->addWidget(title);
    QLabel *time = plain(text.time, "entryTime", tile);
    ColorRoles::setRole(time, ColorRoles::kMuted);
    texts->addWidget(time);
    // Gathers the lines in the order they are shown; joined at the end, they let a screen reader
    // read the tile as one sentence.
    QStringList spoken{text.title, text.time};
    if (text.target) {
        QLabel *target = plain(*text.target, "entryTarget", tile);
        ColorRoles::setRole(target, ColorRoles::kMuted);
        texts->addWidget(target);
        spoken << *text.target;
    }
    if (text.detail) {
        QLabel *detail = plain(*text.detail, "entryDetail", tile);
        detail->setWordWrap(true);
        // Room for two lines and 2 pixels more: a line spacing of 16 gives 34. Longer text is cut
        // off, so one entry cannot stretch the list.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(detail);
        spoken << *text.detail;
    }
    row->addLayout(texts, 1);
    // The server's code of the action is for those who look closer, not a text to read.
    tile->setToolTip(action);
    tile->setAccessibleName(spoken.join(QStringLiteral(", ")));
    tile->setAccessibleDescription(action);
    return tile;
}
