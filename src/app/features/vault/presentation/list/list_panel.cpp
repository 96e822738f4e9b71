/*
 * Builds the vault's list page from banners, a search row, bulk selection controls and a stack
 * that holds the list or what stands in for it, and brings all of it in line with the
 * VaultPageView given to render(). The constructor runs the build functions first and connects
 * signals after, since the connections dereference the widgets. Row clicks, keys and long presses
 * end in calls on browsing(), and the page follows with the next view rendered. m_swallowClick is
 * shared by the event filter, the long press and the delegate's quick buttons, so that one press
 * of the mouse does not act twice.
 */
#include "features/vault/presentation/list/list_panel.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/preferences/compact_view_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_bar.h"
#include "core/widgets/centered_text.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/favicon/domain/favicon_url.h"
#include "features/favicon/presentation/favicon_images.h"
#include "features/favicon/presentation/list_favicon_feed.h"
#include "features/vault/domain/sync_notice.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/list/item_list_delegate.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_row_actions.h"
#include "features/vault/presentation/list/refused_writes_banner.h"
#include "features/vault/presentation/list/sync_failure_banner.h"
#include "foundation/worker/worker_runner.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holding the button this long selects the row: a release after 300 ms stops the timer and stays
// an ordinary click, one after 600 ms comes when the timer has already fired.
constexpr int kLongPressMs = 500;

// Makes an icon beside a wrapping text that takes the remaining width, and hands both labels back
// through the reference parameters. The labels start empty; renderTexts() and render() fill them.
QWidget *banner(QWidget *parent, QLabel *&icon, QLabel *&text)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(12, 6, 12, 6);
    // The icon is created before the text and has to stay so: renderTexts() finds the icon of the
    // pending banner as the first QLabel among its children.
    icon = new QLabel(w);
    text = new QLabel(w);
    text->setWordWrap(true);
    AppTheme::setCaptionFont(text);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return w;
}

QToolButton *iconButton(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    return b;
}

// Horizontal bars: three for the regular list, five for the dense one.
QIcon listFormIcon(bool dense, const QColor &color)
{
    // 36 device pixels at a ratio of 2 make a canvas of 18 by 18 logical units, the icon size
    // iconButton() sets, and the coordinates below are in those units.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    const int bars = dense ? 5 : 3;
    // The bars share the height from 3 to 15. Three bars are 12 / 2 = 6 apart, at 3, 9 and 15;
    // five are 12 / 4 = 3 apart, at 3, 6, 9, 12 and 15.
    const qreal step = 12.0 / (bars - 1);
    for (int i = 0; i < bars; ++i)
        p.drawLine(QPointF(3, 3 + i * step), QPointF(15, 3 + i * step));
    return QIcon(pixmap);
}

} // namespace

ListPanel::ListPanel(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField, QWidget *parent)
    : ListPanel(container, browsing, searchField, Features(), parent)
{
}

ListPanel::ListPanel(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField,
                     const Features &features, QWidget *parent)
    : QWidget(parent), m_container(container), m_browsing(browsing), m_features(features), m_search(searchField)
{
    setObjectName(QStringLiteral("listPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildBanners();
    buildSearchRow();
    buildSelectionHeader();
    buildBulkBar();
    buildContent();
    // The order here is the order on screen from top to bottom. Hidden widgets take no room in a
    // box layout, so render() can swap the search row for the selection header and bulk bar
    // without touching the layout.
    for (QWidget *w : {static_cast<QWidget *>(m_syncFailure), m_offline, m_notice, m_pending,
                       static_cast<QWidget *>(m_refused), m_searchRow, m_selectionHeader, m_bulkBar})
        layout->addWidget(w);
    layout->addWidget(m_content, 1);

    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connectControls();

    // A switch of the compact form arrives here whoever made it, and the last view is rendered
    // again with it. The subscription reports through this callback; the value in force now is
    // read separately below, before the first render.
    m_compactSub = container.listen(compactViewProvider, [this](const AsyncValue<bool> &value) {
        m_compact = value.valueOrNull().value_or(false);
        render(m_view);
    });
    m_compact = container.read(compactViewProvider).valueOrNull().value_or(false);

    bindLocalizations(this, [this](const AppLocalizations &) { renderTexts(); });
    // Needed apart from the texts: renderTexts() returns early while there are no localizations,
    // and this call still sets which parts are visible for the initial view.
    render(m_view);
}

ListPanel::~ListPanel() = default;

void ListPanel::buildBanners()
{
    QLabel *offlineIcon = nullptr;
    m_offline = banner(this, offlineIcon, m_offlineText);
    m_offline->setObjectName(QStringLiteral("offlineBanner"));
    // Why the server is out of reach goes under the banner's sentence, with a retry beside
    // them, as the sync failure banner has them.
    auto *offlineRow = static_cast<QHBoxLayout *>(m_offline->layout());
    // The label leaves the row but stays a child of the banner. It goes into a column with the
    // reason, which is then inserted at index 1, after the icon at index 0, and the retry button
    // is appended behind both.
    offlineRow->removeWidget(m_offlineText);
    auto *offlineTexts = new QVBoxLayout;
    offlineTexts->setSpacing(2);
    offlineTexts->addWidget(m_offlineText);
    m_offlineReason = new QLabel(m_offline);
    m_offlineReason->setObjectName(QStringLiteral("offlineReason"));
    m_offlineReason->setWordWrap(true);
    AppTheme::setCaptionFont(m_offlineReason);
    offlineTexts->addWidget(m_offlineReason);
    offlineRow->insertLayout(1, offlineTexts, 1);
    m_offlineRetry = new QPushButton(m_offline);
    m_offlineRetry->setObjectName(QStringLiteral("offlineRetry"));
    m_offlineRetry->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    offlineRow->addWidget(m_offlineRetry);
    QLabel *noticeIcon = nullptr;
    m_notice = banner(this, noticeIcon, m_noticeText);
    m_notice->setObjectName(QStringLiteral("syncNoticeBanner"));
    // Only the icons on the warning fill are gathered here, as renderTexts() paints them in one
    // colour; the pending banner has another fill and its icon is painted apart.
    m_warningIcons = {offlineIcon, noticeIcon};
    QLabel *pendingIcon = nullptr;
    m_pending = banner(this, pendingIcon, m_pendingText);
    m_pending->setObjectName(QStringLiteral("pendingBanner"));
    ColorRoles::setRole(m_offline, ColorRoles::kWarningContainer);
    ColorRoles::setRole(m_notice, ColorRoles::kWarningContainer);
    ColorRoles::setRole(m_pending, ColorRoles::kPrimaryContainer);
    m_refused = new RefusedWritesBanner(m_container, this);
    m_syncFailure = new SyncFailureBanner(m_container, this);
}

void ListPanel::buildSearchRow()
{
    m_searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(12, 10, 8, 6);
    // The field is created by the caller, but from here on it is a child of the search row and is
    // destroyed with it.
    m_search->setParent(m_searchRow);
    // The field's own clear button stays off because a separate tool button beside it does the
    // clearing; both would otherwise be shown.
    m_search->setClearButtonEnabled(false);
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = iconButton(m_searchRow, "clearSearch");
    searchLayout->addWidget(m_clearSearch);
    m_compactButton = iconButton(m_searchRow, "compactToggle");
    // Decided once from the features: render() changes this button's icon and tooltip but not
    // whether it is shown.
    m_compactButton->setVisible(m_features.compactToggle);
    searchLayout->addWidget(m_compactButton);
}

void ListPanel::buildSelectionHeader()
{
    m_selectionHeader = new QWidget(this);
    m_selectionHeader->setObjectName(QStringLiteral("selectionHeader"));
    m_selectionHeader->setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(m_selectionHeader, ColorRoles::kPrimaryContainer);
    auto *selLayout = new QHBoxLayout(m_selectionHeader);
    selLayout->setContentsMargins(8, 6, 8, 6);
    m_clearSelection = iconButton(m_selectionHeader, "clearSelection");
    m_selectedCount = new QLabel(m_selectionHeader);
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    QFont bold = m_selectedCount->font();
    bold.setBold(true);
    m_selectedCount->setFont(bold);
    m_selectAll = new QPushButton(m_selectionHeader);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_selectAll->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    selLayout->addWidget(m_clearSelection);
    selLayout->addWidget(m_selectedCount, 1);
    selLayout->addWidget(m_selectAll);
}

void ListPanel::buildBulkBar()
{
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(QStringLiteral("bulkBar"));
    m_bulkBar->setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(m_bulkBar, ColorRoles::kSurfaceHigh);
    auto *bulkLayout = new QHBoxLayout(m_bulkBar);
    bulkLayout->setContentsMargins(8, 4, 8, 4);
    bulkLayout->addStretch();
    // Buttons are appended after the stretch, so they sit at the right end in the order they are
    // made. render() shows either the first two, in the trash, or the last one, elsewhere.
    const auto bulkButton = [&](const char *name) {
        auto *b = new QPushButton(m_bulkBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
        bulkLayout->addWidget(b);
        return b;
    };
    m_restore = bulkButton("bulkRestore");
    m_deleteForever = bulkButton("bulkDeleteForever");
    m_moveToTrash = bulkButton("bulkMoveToTrash");
    ColorRoles::setRole(m_deleteForever, ColorRoles::kErrorText);
    ColorRoles::setRole(m_moveToTrash, ColorRoles::kErrorText);
}

// What takes the list's place while there is no list to show: a progress, an error, an empty text.
void ListPanel::buildContent()
{
    m_content = new QStackedWidget(this);
    auto *progress = new BusyBar;
    progress->setMaximumWidth(160);
    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("listProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);

    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    ColorRoles::setRole(m_empty, ColorRoles::kMuted);

    // Has to run before the loop below, which adds m_listBox to the stack.
    buildList();
    m_blank = new QWidget;
    // The order fixes the page numbers: progress 0, error 1, empty text 2, list 3, blank 4.
    // render() reaches the error page by its number, as no member holds that widget, so a page
    // added before it would break that. The pages are made without a parent because the stack
    // takes ownership of them.
    for (QWidget *w : {m_progress, buildErrorView(), static_cast<QWidget *>(m_empty), m_listBox, m_blank})
        m_content->addWidget(w);
}

QWidget *ListPanel::buildErrorView()
{
    auto *error = new QWidget;
    error->setObjectName(QStringLiteral("errorView"));
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->addStretch();
    m_errorIcon = new QLabel(error);
    m_errorTitle = new QLabel(error);
    m_errorText = new QLabel(error);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    ColorRoles::setRole(m_errorText, ColorRoles::kMuted);
    m_retry = new QPushButton(error);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    errorLayout->addWidget(m_errorIcon, 0, Qt::AlignHCenter);
    errorLayout->addWidget(m_errorTitle, 0, Qt::AlignHCenter);
    addCenteredText(errorLayout, m_errorText);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    return error;
}

void ListPanel::buildList()
{
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("itemList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(false);
    // Headers and rows differ in height, so every row is measured: in batches, between which
    // the event loop runs, rather than all 10,000 of a large vault at once.
    m_list->setLayoutMode(QListView::Batched);
    // A list of 10,000 rows is laid out in 20 batches of 500.
    m_list->setBatchSize(500);
    m_list->setMouseTracking(true);
    // Qt's own selection is not used. Which row is open or ticked is told to the model by
    // setPresentation(), while the view's current index serves only as the keyboard's position.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_model = new ItemListModel(this);
    m_model->setWorkers(&m_container.read(workerRunnerProvider));
    m_delegate = new ItemListDelegate(m_model, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Mouse events of an item view go to its viewport and key events to the view itself, so the
    // panel filters both; the filter on the view is installed further down.
    m_list->viewport()->installEventFilter(this);
    m_delegate->quickActions = m_features.quickActions;
    m_delegate->favicons = &m_container.read(faviconImagesProvider);
    // Tells the feed which site a row's icon belongs to. Headers, items other than logins and
    // logins without an address give none. The order of the tests matters: a header has a null
    // shell, so isHeader has to be checked before the shell is read.
    new ListFaviconFeed(m_list, *m_delegate->favicons, [this](int row) -> std::optional<QString> {
        // entry() returns by value; binding the result to a const reference keeps that temporary
        // alive to the end of the lambda.
        const ListEntry &e = m_model->entry(row);
        if (e.isHeader || e.shell->type != CipherType::Login || !e.shell->firstUri)
            return std::nullopt;
        return faviconSiteFor(*e.shell->firstUri);
    });
    buildLoadingMore();
    m_list->installEventFilter(this);
    // After the panel's own filter: the row actions see the list's keys first.
    m_rowActions = new ListRowActions(m_list, m_model, m_features.quickActions, this);
}

// Under the rows of a vault read in pages, while more are to come.
void ListPanel::buildLoadingMore()
{
    m_listBox = new QWidget;
    auto *listColumn = new QVBoxLayout(m_listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_list, 1);
    m_loadingMore = new QWidget(m_listBox);
    m_loadingMore->setObjectName(QStringLiteral("loadingMore"));
    auto *moreColumn = new QVBoxLayout(m_loadingMore);
    moreColumn->setContentsMargins(0, 16, 0, 16);
    auto *moreRing = new BusyBar(m_loadingMore);
    moreRing->setFixedSize(20, 20);
    moreColumn->addWidget(moreRing, 0, Qt::AlignCenter);
    m_loadingMore->hide();
    listColumn->addWidget(m_loadingMore);
}

void ListPanel::connectControls()
{
    // The row was noted by eventFilter() when the button went down. rowLongPressed() sets it back
    // to -1, which this test takes as no row pressed.
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressedRow >= 0)
            rowLongPressed(m_pressedRow);
    });
    // Every change filters, also text set without typing (a screen reader, a dictation tool).
    connect(m_search, &QLineEdit::textChanged, this, &ListPanel::onSearchEdited);
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    // The button does not change m_compact itself. It toggles the stored preference, and the
    // listener set up in the constructor renders the new form when the change arrives.
    connect(m_compactButton, &QToolButton::clicked, this, [this] {
        launchReported(m_container.read(compactViewProvider.notifier).toggle(), QStringLiteral("compact view"));
    });
    connect(m_clearSelection, &QToolButton::clicked, this, [this] { browsing().clearBulkSelection(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { browsing().selectAllVisible(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { startVaultSync(store()); });
    connect(m_offlineRetry, &QPushButton::clicked, this, [this] { startVaultSync(store()); });
    // The chosen ids are copied at the click, so a view rendered while the work is under way
    // cannot change which items go to the trash.
    connect(m_moveToTrash, &QPushButton::clicked, this, [this] {
        startOnServerVault(store(), QStringLiteral("move to trash"),
                           [ids = m_view.selection.bulkSelectedIds](ServerVaultActions &server) {
                               return server.bulkSoftDelete(ids);
                           });
    });
    connect(m_restore, &QPushButton::clicked, this,
            [this] { launchReported(restoreSelected(m_view.selection.bulkSelectedIds), QStringLiteral("restore")); });
    connect(m_deleteForever, &QPushButton::clicked, this, &ListPanel::confirmDeleteForever);
    connectList();
}

void ListPanel::connectList()
{
    // Drops the click that ends a press already acted on by a long press, a Ctrl+click or a quick
    // button. The flag is spent here, and eventFilter() also clears it at the next press, so one
    // left over from a press that ended without a click does not cost the user a later click.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_swallowClick) {
            m_swallowClick = false;
            return;
        }
        rowActivated(index.row());
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListPanel::maybeLoadMore);
    // The view can still report the same press as a click on the row. The flag makes the handler
    // above ignore that click, so a quick button acts without opening or ticking its item.
    connect(m_delegate, &ItemListDelegate::quickFillClicked, this, [this](const QString &id) {
        m_swallowClick = true;
        Q_EMIT quickFillRequested(id);
    });
    connect(m_delegate, &ItemListDelegate::quickOpenClicked, this, [this](const QString &id) {
        m_swallowClick = true;
        Q_EMIT quickOpenRequested(id);
    });
    connect(m_rowActions, &ListRowActions::openRequested, this, &ListPanel::rowActivated);
    connect(m_rowActions, &ListRowActions::quickFillRequested, this, &ListPanel::quickFillRequested);
    connect(m_rowActions, &ListRowActions::quickOpenRequested, this, &ListPanel::quickOpenRequested);
}

// Passes the text on unless both the view and the last text sent already hold it. With "a" in the
// view, typing "ab" and then going back to "a" matches the view but not the "ab" sent last, so "a"
// is sent again and replaces the search for "ab".
void ListPanel::onSearchEdited(const QString &text)
{
    // A large vault publishes the query with its list, later: until then the view still holds
    // the last query, and a text typed back to it must still replace the search on its way.
    if (text != browsing().view().filter.searchQuery || text != m_sentSearch)
        browsing().setSearchQuery(text);
    m_sentSearch = text;
}

// Sets the texts and the tinted icons that do not depend on the view, taking the colours from the
// current scheme. It ends with render(), since the counts, notices and the compact button's
// tooltip are worded there and have to follow a change of language too.
void ListPanel::renderTexts()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    m_search->setPlaceholderText(l->vaultSearchHint());
    m_searchIcon->setIcon(SvgIcon::icon(QStringLiteral("search"), s.onSurfaceVariant, 18));
    m_offlineText->setText(l->vaultOfflineBanner());
    m_offlineRetry->setText(l->vaultRetry());
    m_offlineRetry->setAccessibleName(l->vaultRetry());
    m_search->setAccessibleName(l->vaultSearchHint());
    m_searchIcon->setText(l->vaultSearchHint());
    m_clearSearch->setIcon(SvgIcon::icon(QStringLiteral("close"), s.onSurfaceVariant, 16));
    m_clearSearch->setToolTip(l->vaultClearSearch());
    m_clearSearch->setAccessibleName(l->vaultClearSearch());
    m_clearSelection->setIcon(SvgIcon::icon(QStringLiteral("close"), s.onPrimaryContainer, 18));
    m_clearSelection->setToolTip(l->bulkClearSelection());
    m_clearSelection->setAccessibleName(l->bulkClearSelection());
    m_list->setAccessibleName(l->vaultTitle());
    m_model->noFolderText = l->vaultNoFolder();
    m_selectAll->setText(l->bulkSelectAll());
    m_restore->setText(l->trashRestore());
    m_restore->setIcon(SvgIcon::icon(QStringLiteral("refresh"), s.primary, 18));
    m_deleteForever->setText(l->bulkDeleteForever());
    m_deleteForever->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 18));
    m_moveToTrash->setText(l->bulkMoveToTrash());
    m_moveToTrash->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 18));
    m_errorIcon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), s.error, 48));
    m_errorTitle->setText(l->vaultSyncError());
    m_retry->setText(l->vaultRetry());
    m_retry->setIcon(SvgIcon::icon(QStringLiteral("refresh"), s.primary, 18));
    m_empty->setText(l->vaultEmpty());
    m_delegate->quickOpenTooltip = l->vaultQuickOpenUrl();
    m_delegate->quickFillTooltip = l->vaultQuickFill();
    m_rowActions->setTexts(l->vaultOpenItem(), l->vaultQuickFill(), l->vaultQuickOpenUrl());
    m_model->favoriteText = l->vaultFavorite();
    m_delegate->noFolderText = l->vaultNoFolder();
    // The banners' icons in the "on" colour of their fill, as their texts.
    for (QLabel *icon : std::as_const(m_warningIcons))
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), s.onWarningContainer, 16));
    // Takes the first label among the banner's children, which is the icon because banner()
    // creates it before the text.
    m_pending->findChild<QLabel *>()->setPixmap(SvgIcon::pixmap(QStringLiteral("refresh"), s.onPrimaryContainer, 16));
    render(m_view);
}

// Shows the reason only for a loaded, offline view that carries one, and only when it can be
// worded. Otherwise the label is emptied as well as hidden, because the descriptions of the banner
// and its retry button are copied from it and would go on reading out an old reason.
void ListPanel::renderOfflineReason(const VaultPageView &view)
{
    const auto l = AppLocalizations::of(this);
    const bool shown = view.isLoaded() && view.isOffline && view.offlineReason && l;
    m_offlineReason->setVisible(shown);
    m_offlineReason->setText(shown ? failureText(*l, view.offlineReason) : QString());
    m_offline->setAccessibleName(m_offlineText->text());
    m_offline->setAccessibleDescription(m_offlineReason->text());
    m_offlineRetry->setAccessibleDescription(m_offlineReason->text());
}

// Brings the whole page in line with a view. It is also called with m_view itself, after a change
// of texts or of the compact form, so it has to give the same result when repeated and must not
// count on the view being new.
void ListPanel::render(const VaultPageView &view)
{
    // Kept for the handlers, which read the selection, the status and the paging state from the
    // view shown last.
    m_view = view;
    const auto l = AppLocalizations::of(this);
    const bool loaded = view.isLoaded();
    const bool multi = loaded && view.isMultiSelectMode();
    m_offline->setVisible(loaded && view.isOffline);
    renderOfflineReason(view);
    m_pending->setVisible(loaded && view.pendingWriteCount > 0);
    // Until the vault is loaded, these two get an empty list and a null exception rather than what
    // the view holds, so nothing from an earlier state stays up.
    m_refused->render(loaded ? view.refusedWrites : QList<RefusedWrite>());
    m_syncFailure->render(loaded ? view.syncFailure : std::exception_ptr());
    m_notice->setVisible(loaded && !view.syncNotices.isEmpty());
    m_searchRow->setVisible(!multi);
    m_selectionHeader->setVisible(multi);
    m_bulkBar->setVisible(multi);
    m_restore->setVisible(view.filter.showTrash);
    m_deleteForever->setVisible(view.filter.showTrash);
    m_moveToTrash->setVisible(!view.filter.showTrash);
    for (QPushButton *b : {m_restore, m_deleteForever, m_moveToTrash})
        b->setEnabled(!view.selection.bulkSelectedIds.isEmpty());
    // Goes by the field rather than the view's query, which can lag behind what was typed.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    m_loadingMore->setVisible(loaded && (view.hasMore || view.isLoadingMore));
    if (l) {
        // Worded only while shown: every decrypted chunk renders, and the wording is slow to make.
        if (view.pendingWriteCount > 0)
            m_pendingText->setText(l->vaultPendingWrites(view.pendingWriteCount));
        QStringList notices;
        for (const QString &notice : view.syncNotices)
            notices.append(failureTextOfCode(*l, SyncNotice::codeOf(notice), SyncNotice::detailOf(notice)));
        m_noticeText->setText(notices.join(QLatin1Char('\n')));
        m_selectedCount->setText(l->bulkSelected(int(view.selection.bulkSelectedIds.size())));
        // The tooltip names the form a click leads to, while the icon drawn below shows the one in
        // force: in the compact form the text offers the expanded view and the icon has five bars.
        m_compactButton->setToolTip(m_compact ? l->vaultViewExpanded() : l->vaultViewCompact());
        m_compactButton->setAccessibleName(m_compactButton->toolTip());
    }
    const ColorScheme s = AppTheme::scheme();
    // The icon is painted again only when the form or its colour differs from what is shown. The
    // colour is part of the comparison so that a change of theme repaints it although the form
    // stayed.
    const FormIcon formIcon{m_compact, (m_compact ? s.primary : s.onSurfaceVariant).rgba()};
    if (formIcon != m_shownFormIcon) {
        m_compactButton->setIcon(listFormIcon(formIcon.compact, QColor::fromRgba(formIcon.color)));
        m_shownFormIcon = formIcon;
    }

    switch (view.status) {
    case VaultPageView::Status::NoValue:
    case VaultPageView::Status::Loading: m_content->setCurrentWidget(m_progress); break;
    case VaultPageView::Status::Error:
        m_errorText->setText(l ? failureText(*l, view.error) : QString());
        m_content->setCurrentIndex(1);
        break;
    case VaultPageView::Status::Initial: m_content->setCurrentWidget(m_blank); break;
    case VaultPageView::Status::Loaded:
        // An empty list counts as empty only when no page is being loaded; until then the list
        // page stays up with its loading bar.
        m_content->setCurrentWidget(
            view.filteredShells.isEmpty() && !view.isLoadingMore ? static_cast<QWidget *>(m_empty) : m_listBox);
        break;
    }
    // The rows depend on the filtered list, whether a search groups it, and the folders alone;
    // a state that shares them with the last one (a selection, a keystroke that lets the same
    // items through, a decrypted chunk) leaves the rows as they are.
    const bool sameRows = loaded == m_rowsLoaded && view.filteredShells.isSharedWith(m_rowsFrom.filteredShells)
                          && view.filter.searchQuery.isEmpty() == m_rowsFrom.filter.searchQuery.isEmpty()
                          && view.contents.folders.isSharedWith(m_rowsFrom.contents.folders);
    if (!sameRows) {
        // Another search over a long list changes it as a whole: one reset costs less than
        // working out which of many thousand rows stayed. Decryption and writes change a few
        // rows in place, and a short list narrows row by row, keeping where it was scrolled to.
        const bool searchChanged = loaded && m_rowsLoaded && view.filter.searchQuery != m_rowsFrom.filter.searchQuery;
        m_rowsLoaded = loaded;
        // Holding these lists keeps their buffers in use, so a later list cannot turn up in the
        // same memory and pass for the old one in the test above.
        m_rowsFrom.filteredShells = view.filteredShells;
        m_rowsFrom.filter.searchQuery = view.filter.searchQuery;
        m_rowsFrom.contents.folders = view.contents.folders;
        const ItemListRows rows = loaded ? ItemListRows(view, m_features.headerForOneGroup) : ItemListRows();
        // The longer of the two lists decides: a search that narrows many thousand rows to three
        // is still a reset, as comparing them would have to pass over the long list.
        replaceRows(rows, searchChanged && std::max<qsizetype>(m_model->rowCount(), rows.size()) >= kResetRowsFrom);
    }
    // Called also when the rows stayed, because a new selection or form reaches the list only this
    // way. The model returns at once if nothing of it changed.
    m_model->setPresentation(m_compact, multi, view.selection.selectedItemId, view.selection.bulkSelectedIds);
}

void ListPanel::replaceRows(const ItemListRows &rows, bool atOnce)
{
    // The keyboard's current row stays on its item, also where its row was replaced (a reset,
    // the hits gathered under folder headers); the list is not scrolled to it, which would lay
    // out every row up to it at once.
    const auto currentItem = [this]() -> std::optional<QString> {
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid() || m_model->isHeader(current.row()))
            return std::nullopt;
        return m_model->entry(current.row()).shell->id;
    };
    // Taken before the model changes, as the index may point to another item or to none
    // afterwards. A current header gives no id and is not followed.
    const std::optional<QString> currentId = currentItem();
    if (atOnce)
        m_model->resetEntries(rows);
    else
        m_model->setEntries(rows);
    // Rows inserted or removed one range at a time move the view's current index along with its
    // item, so often nothing is left to do. A reset drops the current index, and then the item has
    // to be looked up again.
    if (!currentId || currentItem() == currentId)
        return;
    // -1 when the new rows no longer hold the item, for instance because the search filtered it
    // out; the current row is then left as the view has it.
    const qsizetype row = rows.rowOf(*currentId);
    if (row < 0)
        return;
    // An item view scrolls to a new current index while auto scroll is on, so it is off for just
    // this call. NoUpdate moves the current index without touching the selection.
    m_list->setAutoScroll(false);
    m_list->selectionModel()->setCurrentIndex(m_model->index(int(row)), QItemSelectionModel::NoUpdate);
    m_list->setAutoScroll(true);
}

// The common end of a click, of Enter or Space and of the row actions' open request. A header
// turns the search into a folder filter, a row in multi-select mode is ticked or unticked, and
// otherwise the item is selected, with the detail page requested as well in the narrow layout.
void ListPanel::rowActivated(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Held by value: the header's folder is still read after the search was cleared, by when the
    // model may have other rows.
    const ListEntry e = m_model->entry(row);
    if (e.isHeader) {
        m_search->clear();
        // Clearing the field sends an empty query only if its text changed. This call covers a
        // field that was already empty while the view was still showing search results.
        browsing().setSearchQuery(QString());
        browsing().setFolderFilter(e.folder ? e.folder->id : QString());
        return;
    }
    if (m_view.isMultiSelectMode()) {
        browsing().toggleBulkSelection(e.shell->id);
        return;
    }
    browsing().selectItem(e.shell->id);
    if (m_narrow)
        Q_EMIT openNarrowDetail(e.shell->id);
}

void ListPanel::maybeLoadMore()
{
    // One page at a time; a list too short to scroll asks for none.
    const QScrollBar *bar = m_list->verticalScrollBar();
    // Scrolling is per pixel, so the distance is in pixels: with a maximum of 5000, loading starts
    // once the value reaches 5000 minus kLoadMoreDistance, before the user hits the end.
    if (bar->maximum() == 0 || bar->value() < bar->maximum() - kLoadMoreDistance)
        return;
    // paging() is null for a store that does not read in pages. The bar reports every movement,
    // and isLoadingMore in the last view keeps further ones from asking again while a page is on
    // its way.
    if (VaultPaging *paging = store().paging(); paging && m_view.isLoaded() && m_view.hasMore && !m_view.isLoadingMore)
        launchReported(paging->loadMore(), QStringLiteral("load more"));
}

// Starts a multi-selection with the held row. Once one is running, a long press does nothing of
// its own, since a plain click already ticks rows.
void ListPanel::rowLongPressed(int row)
{
    m_pressedRow = -1;
    if (row < 0 || row >= m_model->rowCount() || m_view.isMultiSelectMode())
        return;
    const ListEntry e = m_model->entry(row);
    if (e.isHeader)
        return;
    // Without this, the click that follows the release would find the multi-select mode on and
    // untick the row just ticked.
    m_swallowClick = true;
    browsing().toggleBulkSelection(e.shell->id);
}

bool ListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // The keyboard's way to open (or tick) the current row.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)
            && m_list->currentIndex().isValid()) {
            rowActivated(m_list->currentIndex().row());
            // Consumes the key, so the view does not handle it a second time.
            return true;
        }
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            // The filter runs before the view and its delegate see the press, so the flag is
            // cleared first and a quick button hit by this same press can still set it.
            m_swallowClick = false;
            if (m_features.multiSelect && mouse->button() == Qt::LeftButton && index.isValid()) {
                // Ctrl+click starts or extends the multi-selection, like a long press.
                if (mouse->modifiers() & Qt::ControlModifier) {
                    const ListEntry &e = m_model->entry(index.row());
                    if (!e.isHeader) {
                        // Set only for items. Ctrl+click on a header goes on as an ordinary click
                        // and opens the folder.
                        m_swallowClick = true;
                        browsing().toggleBulkSelection(e.shell->id);
                    }
                    // The press still reaches the view, but the long-press timer is not started:
                    // holding the button would otherwise toggle the row again.
                    return false;
                }
                m_pressedRow = index.row();
                m_longPress->start();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_longPress->stop();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListPanel::confirmDeleteForever()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const int count = int(m_view.selection.bulkSelectedIds.size());
    // The answer comes through a callback, by when the panel may be gone; the guarded pointer is
    // then null and nothing is deleted.
    QPointer<ListPanel> self(this);
    SmallDialogs::confirm(this, l->bulkDeleteForever(), l->bulkDeleteForeverConfirm(count), l->commonCancel(),
                          l->bulkDeleteForever(), true, [self] {
                              if (self)
                                  startOnServerVault(
                                      self->store(), QStringLiteral("delete forever"),
                                      [ids = self->m_view.selection.bulkSelectedIds](ServerVaultActions &server) {
                                          return server.bulkPermanentDelete(ids);
                                      });
                          });
}

// The ids are taken by value because the coroutine goes on after its caller has returned; a
// reference to the view's list could dangle or change between two requests.
QCoro::Task<> ListPanel::restoreSelected(QStringList ids)
{
    // One request after the other; the first failure stops the rest and keeps the selection.
    // All go to the store found now: a change of mode meanwhile makes a new one.
    const std::shared_ptr<VaultStore> store = m_container.read(vaultStoreProvider).shared_from_this();
    QPointer<ListPanel> self(this);
    for (const QString &id : ids) {
        co_await store->restore(id);
        // The panel can be destroyed during any wait, so it is checked after each one; if it is
        // gone, the remaining ids are not sent.
        if (!self)
            co_return;
    }
    // Reached only when every request succeeded, as a failure leaves the loop by its exception. No
    // wait lies between the last check and this line, so the panel is still there.
    self->browsing().clearBulkSelection();
}
