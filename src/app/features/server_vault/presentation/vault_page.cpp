/*
 * Shows the server vault as one page that changes between a wide layout (sidebar, list, detail)
 * and a narrow one (app bar, list, bottom bar, drawer), moving the same sidebar and list widgets
 * across. A store change leads to render(), which takes a fresh view and hands it to the sidebar,
 * the list and the detail panes. User input goes the other way, to the store's browsing or, as
 * signals of the page, to the edit and fill actions. The constructor therefore builds all widgets
 * before it connects, lays out and renders. An event filter on the application closes the drawer
 * and resets the idle timer.
 */
#include "features/server_vault/presentation/vault_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/signal_colors.h"
#include "core/widgets/localized.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/page_press.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "core/widgets/themed_background.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/fill/fill_actions.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/vault/presentation/vault_categories.h"
#include "features/vault/presentation/vault_shortcuts.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"
#include "features/server_vault/presentation/vault_profile_folders.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Leaves the line without a colour. renderTexts() finds it by this object name and colours it from
// the theme.
QFrame *verticalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedWidth(1);
    return line;
}

// An empty holder whose layout applyLayout() fills with the shared sidebar or list. Without
// margins the content reaches the edges.
QWidget *slot(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

// Placeholder while nothing is selected, progress while the selection is being decrypted, then
// the item's detail panel.
QStackedWidget *detailPane(ProviderContainer &container, QWidget *parent, QLabel *&placeholderText,
                           VaultDetailPanel *&panel)
{
    // The text label and the panel are handed back by reference because the caller needs them
    // later, the one for its wording and the other for the item.
    auto *pane = new QStackedWidget(parent);
    pane->setObjectName(QStringLiteral("detailPane"));
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("emptyDetail"));
    auto *pl = new QVBoxLayout(placeholder);
    pl->addStretch();
    auto *icon = new QLabel(placeholder);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    pl->addWidget(icon, 0, Qt::AlignHCenter);
    placeholderText = new QLabel(placeholder);
    placeholderText->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    pl->addWidget(placeholderText, 0, Qt::AlignHCenter);
    pl->addStretch();

    auto *progressPage = new QWidget;
    progressPage->setObjectName(QStringLiteral("detailProgress"));
    auto *prl = new QVBoxLayout(progressPage);
    auto *bar = new QProgressBar(progressPage);
    // Equal limits of 0 make Qt show a busy bar without a percentage, as there is no measure of
    // how far a single decryption has come.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    prl->addWidget(bar, 0, Qt::AlignCenter);

    panel = new VaultDetailPanel(container);

    // The order is fixed: renderDetail() picks placeholder, progress and panel by the indices 0, 1
    // and 2. Adding them also gives these parentless widgets their owner.
    pane->addWidget(placeholder);
    pane->addWidget(progressPage);
    pane->addWidget(panel);
    return pane;
}

} // namespace

VaultPage::VaultPage(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("vaultPage"));
    setFocusPolicy(Qt::ClickFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_layouts = new QStackedWidget;
    outer->addWidget(new ThemedBackground(m_layouts, this));

    // One field for both layouts. The sidebar, the list and the shortcuts all get this same
    // widget, and render() compares its text with the view's query.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    // The page is only a first parent for the sidebar and the list. applyLayout() recognises its
    // first run by it and then moves both into their slots.
    m_sidebar = new VaultSidebar(container, m_search, this);
    m_list = new ListPanel(container, m_search, this);
    buildWideLayout();
    buildNarrowLayout();
    m_layouts->addWidget(m_wide);
    m_layouts->addWidget(m_narrow);
    buildDrawer();

    // Reacts to clicks only. Checking a button from render() does not emit idClicked, so the
    // filter is not set in a circle.
    connect(m_destinations, &QButtonGroup::idClicked, this,
            [this](int id) { store().browsing().setTypeFilter(typeForIndex(id)); });
    // From here on a store change can call render(), so the widgets it uses must exist by now.
    m_storeWatch.emplace(container, this, [this] { render(); });
    connect(m_list, &ListPanel::openNarrowDetail, this, &VaultPage::openNarrowDetail);
    connectItemActions();
    connectSidebar();
    installShortcuts();

    // Set on the application, because a filter on the page alone would miss presses that go to its
    // child widgets.
    qApp->installEventFilter(this);
    bindLocalizations(this, [this](const AppLocalizations &) { renderTexts(); });
    // Places the sidebar and the list for the first time, before the first render draws into them.
    applyLayout();
    render();
}

// Sidebar | list | detail.
void VaultPage::buildWideLayout()
{
    m_wide = new QWidget;
    m_wide->setObjectName(QStringLiteral("wideLayout"));
    auto *row = new QHBoxLayout(m_wide);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Sidebar and list are fixed at 240 and 360 and each divider takes 1, so a page 1000 wide
    // leaves 1000 - 602 = 398 for the detail.
    m_wideSidebarSlot = slot(m_wide);
    m_wideSidebarSlot->setFixedWidth(240);
    m_wideListSlot = slot(m_wide);
    m_wideListSlot->setFixedWidth(360);
    m_detail = detailPane(m_container, m_wide, m_placeholderText, m_detailPanel);
    // Only the wide pane's panel is connected here. Each narrow detail page connects its own when
    // it opens.
    connectDetailPanel(m_detailPanel);
    row->addWidget(m_wideSidebarSlot);
    row->addWidget(verticalDivider(m_wide));
    row->addWidget(m_wideListSlot);
    row->addWidget(verticalDivider(m_wide));
    row->addWidget(m_detail, 1);
}

// App bar, list, bottom destinations; the sidebar goes into a drawer.
void VaultPage::buildNarrowLayout()
{
    m_narrow = new QWidget;
    m_narrow->setObjectName(QStringLiteral("narrowLayout"));
    auto *column = new QVBoxLayout(m_narrow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    // Starts empty like the wide slots. With its stretch of 1 the list takes the height that the
    // two bars leave.
    m_narrowListSlot = slot(m_narrow);
    column->addWidget(m_narrowListSlot, 1);
    column->addWidget(buildBottomBar());
}

QWidget *VaultPage::buildAppBar()
{
    auto *appBar = new QWidget(m_narrow);
    appBar->setProperty(AppTheme::kRoleProperty, QStringLiteral("appbar"));
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    auto *menu = new QToolButton(appBar);
    menu->setObjectName(QStringLiteral("drawerButton"));
    menu->setAutoRaise(true);
    menu->setIconSize(QSize(22, 22));
    m_narrowTitle = new QLabel(appBar);
    m_narrowTitle->setFont(AppTheme::titleFont(18));
    barLayout->addWidget(menu);
    barLayout->addWidget(m_narrowTitle, 1);
    auto *switcher = new ProfileSwitcher(m_container, appBar);
    barLayout->addWidget(switcher);
    // Joins the sidebar's request on the page's signal, so both open the profiles through the
    // handler in connectSidebar().
    connect(switcher, &ProfileSwitcher::manageRequested, this, &VaultPage::profilesRequested);
    connect(menu, &QToolButton::clicked, this, &VaultPage::openDrawer);
    return appBar;
}

QWidget *VaultPage::buildBottomBar()
{
    auto *bottom = new QWidget(m_narrow);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 4, 4, 4);
    // Belongs to the page, not to the bar: the group only tracks the buttons and does not own
    // them.
    m_destinations = new QButtonGroup(this);
    m_destinations->setExclusive(true);
    for (int i = 0; i < vaultCategories().size(); ++i) {
        auto *b = new QToolButton(bottom);
        b->setObjectName(QStringLiteral("destination%1").arg(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // typeForIndex() turns this id back into a type, and renderTexts() looks the button up by
        // it, so it has to equal the position in vaultCategories().
        m_destinations->addButton(b, i);
        bottomLayout->addWidget(b);
    }
    return bottom;
}

void VaultPage::buildDrawer()
{
    // Lies over the page outside the outer layout, so resizeEvent() has to fit it again while it
    // is open.
    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("drawer"));
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    m_drawer->hide();
    m_drawer->installEventFilter(this);
    m_drawerPanel = slot(m_drawer);
    m_drawerPanel->setAttribute(Qt::WA_StyledBackground);
    // openDrawer() reads this width back when it sets the panel's geometry.
    m_drawerPanel->setFixedWidth(280);
}

// What the list, the detail panel and the sidebar ask of the item tools.
void VaultPage::connectItemActions()
{
    // The page listens to its own signals. A request from the sidebar, the wide panel or a narrow
    // detail page thus ends in the same handler.
    connect(this, &VaultPage::newItemRequested, this, [this](CipherType type, std::optional<QString> folderId) {
        VaultEditPage::open(this, m_container, VaultEditPage::blankItem(type, folderId));
    });
    connect(this, &VaultPage::editRequested, this,
            [this](const VaultItem &item) { VaultEditPage::open(this, m_container, item); });
    connect(this, &VaultPage::quickFillRequested, this, [this](const VaultItem &item) {
        launchReported(FillActions::fillRequest(this, m_container, item), QStringLiteral("quick fill"));
    });
    connect(this, &VaultPage::launchRequested, this, [this](const QString &uri, const VaultItem &item) {
        launchReported(FillActions::launchAndFillAction(this, m_container, uri, item.login),
                       QStringLiteral("open URI"));
    });
    // A list row knows only its id, so these two go through listQuickAction instead of the
    // handlers above, with true for opening and false for filling.
    connect(m_list, &ListPanel::quickFillRequested, this, [this](const QString &id) {
        launchReported(FillActions::listQuickAction(m_list, m_container, id, false), QStringLiteral("quick fill"));
    });
    connect(m_list, &ListPanel::quickOpenRequested, this, [this](const QString &id) {
        launchReported(FillActions::listQuickAction(m_list, m_container, id, true), QStringLiteral("open URI"));
    });
}

void VaultPage::connectSidebar()
{
    connect(m_sidebar, &VaultSidebar::newItemRequested, this, &VaultPage::newItemRequested);
    // Passed on only. This class does not act on the settings request itself, unlike the other
    // two.
    connect(m_sidebar, &VaultSidebar::settingsRequested, this, &VaultPage::settingsRequested);
    connect(m_sidebar, &VaultSidebar::profilesRequested, this, &VaultPage::profilesRequested);
    connect(this, &VaultPage::profilesRequested, this, [this] { openVaultProfiles(this, m_container); });
}

void VaultPage::installShortcuts()
{
    VaultShortcutsWrapper::Actions shortcutActions;
    // Kept by the shortcuts for later use, so the actions capture the page and read the lock from
    // the container when a key is pressed.
    shortcutActions.lock = [this] {
        runReported([this] { m_container.read(lockNotifierProvider.notifier).lock(); }, QStringLiteral("lock"));
    };
    // No folder chosen in advance, unlike the sidebar's picker.
    shortcutActions.newItem = [this](CipherType type) {
        VaultEditPage::open(this, m_container, VaultEditPage::blankItem(type));
    };
    new VaultShortcutsWrapper(this, m_search, m_container, shortcutActions);
}

VaultPage::~VaultPage()
{
    // The destructor's body runs before the members and child widgets are destroyed, so no event
    // reaches eventFilter() while they go.
    qApp->removeEventFilter(this);
}

int VaultPage::typeIndex(std::optional<CipherType> type)
{
    // No type gives 0 and a type its enum value plus one, so value 3 gives button 4. The
    // categories must follow the enum's order after their first entry for this to agree with
    // typeForIndex().
    return type ? int(*type) + 1 : 0;
}

std::optional<CipherType> VaultPage::typeForIndex(int index)
{
    // An index outside the table counts as no filter rather than as an error.
    if (index < 0 || index >= vaultCategories().size())
        return std::nullopt;
    return vaultCategories()[index].type;
}

void VaultPage::renderTexts()
{
    // Returns before touching any widget when there are no localizations, so wording and colours
    // are set together or not at all.
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme(this);
    m_placeholderText->setText(l->vaultSelectItem());
    // The result is used unchecked, so the label must keep the name detailPane() gives it. The
    // search stays within the wide pane, since a narrow detail page has a label of the same name.
    m_detail->findChild<QLabel *>(QStringLiteral("placeholderIcon"))
        ->setPixmap(SvgIcon::pixmap(QStringLiteral("lock"), s.outlineVariant, 64, devicePixelRatioF()));
    m_narrowTitle->setText(l->vaultTitle());
    if (auto *menu = findChild<QToolButton *>(QStringLiteral("drawerButton"))) {
        menu->setIcon(SvgIcon::icon(QStringLiteral("menu"), s.onSurface, 22));
        menu->setToolTip(l->commonMenu());
        menu->setAccessibleName(l->commonMenu());
    }
    for (int i = 0; i < vaultCategories().size(); ++i) {
        QAbstractButton *b = m_destinations->button(i);
        b->setText(vaultCategoryLabel(*l, vaultCategories()[i].type));
        // Two pixmaps in one icon: Qt shows On while the button is checked, so choosing another
        // destination needs no new icon.
        QIcon icon;
        icon.addPixmap(SvgIcon::pixmap(vaultCategories()[i].icon, s.onSurfaceVariant, 22), QIcon::Normal, QIcon::Off);
        icon.addPixmap(SvgIcon::pixmap(vaultCategories()[i].icon, s.primary, 22), QIcon::Normal, QIcon::On);
        b->setIcon(icon);
    }
    // The dividers get their colour in a style sheet with a fixed value, so it has to be written
    // again for another colour scheme.
    for (QFrame *line : findChildren<QFrame *>(QStringLiteral("divider")))
        line->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
    m_drawerPanel->setStyleSheet(QStringLiteral("background: %1;").arg(s.surface.name()));
    // The id selector keeps the scrim to the drawer itself. A bare rule would apply to the widgets
    // inside it as well.
    m_drawer->setStyleSheet(
        QStringLiteral("#drawer { background: %1; }").arg(SignalColors::css(SignalColors::scrim(s))));
    render();
}

void VaultPage::render()
{
    // Must be read before m_view is replaced below. It limits the search repair to the step from
    // not loaded to loaded.
    const bool wasLoaded = m_view.isLoaded();
    VaultBrowsing &browsing = store().browsing();
    m_view = browsing.view();
    // A sync publishes a fresh state without the search; the field keeps its text, so the
    // search is applied again and the list keeps agreeing with the field.
    if (!wasLoaded && m_view.isLoaded() && !m_search->text().isEmpty()
        && m_view.filter.searchQuery != m_search->text()) {
        // Setting the query can publish a change that calls render() again from inside this call.
        // That inner call finds m_view already loaded and skips this branch. With "mail" in the
        // field and an empty query in the view, the query reads "mail" afterwards, the inner call
        // has drawn it, and this one returns.
        browsing.setSearchQuery(m_search->text());
        if (browsing.view().filter.searchQuery == m_search->text())
            return; // rendered again by the change just published
        // The query was not taken over as typed, so the drawing goes on with the view as it is
        // now.
        m_view = browsing.view();
    }
    m_sidebar->render(m_view);
    m_list->render(m_view);
    renderDetail(m_detail, m_detailPanel, m_view.selection.selectedItemId);
    // The narrow pane and its panel are children of this page and are reached through plain
    // pointers, so the guarded page pointer has to be checked first.
    if (m_narrowDetailPage)
        renderDetail(m_narrowDetail, m_narrowDetailPanel, m_narrowDetailId);
    // While the vault is not loaded the filter counts as none, which checks button 0.
    const int index = typeIndex(m_view.isLoaded() ? m_view.filter.typeFilter : std::nullopt);
    if (QAbstractButton *b = m_destinations->button(index))
        b->setChecked(true);
}

void VaultPage::renderDetail(QStackedWidget *pane, VaultDetailPanel *panel, const std::optional<QString> &id)
{
    // Any pane other than the wide one is taken for the narrow page's. The difference decides
    // about the title and about what shows without an item.
    const bool narrowPage = pane != m_detail;
    // Empty without an id, without a loaded vault, or while the item is not decrypted yet.
    const std::optional<VaultItem> item = id && m_view.isLoaded() ? store().decryptedItem(*id) : std::nullopt;
    if (narrowPage && m_narrowDetailTitle) {
        const VaultItemShell *shell = id && m_view.isLoaded() ? m_view.shell(*id) : nullptr;
        // The row's name stands in until the item is decrypted, and an item in neither form clears
        // the title.
        m_narrowDetailTitle->setText(item ? item->name : shell ? shell->name : QString());
    }
    if (item) {
        // Filled before the panel is brought to the front, so the previous item does not show in
        // between.
        panel->setItem(*item);
        pane->setCurrentIndex(2);
    } else if (narrowPage || (m_view.isLoaded() && m_view.isDecryptingSelected())) {
        // The narrow page was opened for one item, so it shows progress until that item is there
        // and not the request to select one. The wide pane gets here only while its selection is
        // being decrypted.
        pane->setCurrentIndex(1);
    } else {
        pane->setCurrentIndex(0);
    }
}

// Used for the wide panel and for each narrow one, so an action means the same in both layouts.
void VaultPage::connectDetailPanel(VaultDetailPanel *panel)
{
    connect(panel, &VaultDetailPanel::editRequested, this, &VaultPage::editRequested);
    connect(panel, &VaultDetailPanel::quickFillRequested, this, &VaultPage::quickFillRequested);
    connect(panel, &VaultDetailPanel::launchRequested, this, &VaultPage::launchRequested);
}

void VaultPage::applyLayout()
{
    const bool wide = width() >= kWideBreakpoint;
    // Nothing to do while the mode stays the same. The second test lets the first call through:
    // the list is then still a direct child of the page, and the slots must be filled whatever
    // m_wideActive holds.
    if (wide == m_wideActive && m_list->parentWidget() != this)
        return;
    m_wideActive = wide;
    QWidget *sidebarSlot = wide ? m_wideSidebarSlot : m_drawerPanel;
    QWidget *listSlot = wide ? m_wideListSlot : m_narrowListSlot;
    // The layout's widget becomes the new parent, so the sidebar and the list leave their old
    // slots by themselves and keep their contents.
    sidebarSlot->layout()->addWidget(m_sidebar);
    listSlot->layout()->addWidget(m_list);
    // Qt hides a widget whose parent changes, so both are shown explicitly.
    m_sidebar->show();
    m_list->show();
    m_list->setNarrow(!wide);
    m_layouts->setCurrentWidget(wide ? m_wide : m_narrow);
    // In the wide layout the drawer no longer holds the sidebar and must not stay over the page.
    if (wide)
        closeDrawer();
}

void VaultPage::openDrawer()
{
    // Taken from the page at each call, which is why resizeEvent() can call this again for an open
    // drawer.
    m_drawer->setGeometry(rect());
    m_drawerPanel->setGeometry(0, 0, m_drawerPanel->width(), height());
    m_drawer->show();
    m_drawer->raise();
}

void VaultPage::closeDrawer()
{
    m_drawer->hide();
}

void VaultPage::openNarrowDetail(const QString &id)
{
    // Without this a second item would open its page on top of the first, and the members would
    // follow only the newer one.
    if (m_narrowDetailPage)
        m_narrowDetailPage->dismiss();
    m_narrowDetailId = id;
    auto *page = new OverlayPage(this);
    m_narrowDetailPage = page;
    page->setObjectName(QStringLiteral("narrowDetailPage"));

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoRaise(true);
    // The page's background is limited to its own object name, so the widgets on it keep their
    // own. The rule and the name set above must match.
    bindTheme(back, [page, back](const ColorScheme &s) {
        page->setStyleSheet(QStringLiteral("#narrowDetailPage { background: %1; }").arg(s.surface.name()));
        back->setIcon(SvgIcon::icon(QStringLiteral("arrow-left"), s.onSurface, 20));
    });
    if (const auto l = AppLocalizations::of(this)) {
        back->setToolTip(l->commonBack());
        back->setAccessibleName(l->commonBack());
    }
    m_narrowDetailTitle = new QLabel(page);
    m_narrowDetailTitle->setObjectName(QStringLiteral("narrowDetailTitle"));
    m_narrowDetailTitle->setFont(AppTheme::titleFont(18));
    bar->addWidget(back);
    bar->addWidget(m_narrowDetailTitle, 1);
    layout->addLayout(bar);
    // m_placeholderText has to keep pointing at the wide pane, which lasts as long as the page, so
    // this pane's label is let go.
    QLabel *unused = nullptr;
    m_narrowDetail = detailPane(m_container, page, unused, m_narrowDetailPanel);
    connectDetailPanel(m_narrowDetailPanel);
    layout->addWidget(m_narrowDetail, 1);
    connect(back, &QToolButton::clicked, page, &OverlayPage::dismiss);
    page->open();
    // Fills the title and the pane just made. m_narrowDetailPage and m_narrowDetailId must be set
    // by now, as render() goes by them.
    render();
}

void VaultPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Comes before the drawer check: a change to wide closes the drawer here, and only one that is
    // still open is fitted to the new size.
    applyLayout();
    if (m_drawer->isVisible())
        openDrawer();
}

void VaultPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later showings stop here, so coming back to the page neither moves the focus nor starts
    // another sync.
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    // The vault's keys work before anything inside the page was clicked.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // After the first frame, so that the page shows before the sync starts working.
    QTimer::singleShot(0, this, [this] { startVaultSync(store()); });
}

bool VaultPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_drawer && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Both sides are in the drawer's coordinates. The panel spans x from 0 to 279, so a press
        // at x = 300 lies on the scrim and closes the drawer, while one at x = 100 leaves it open.
        if (!m_drawerPanel->geometry().contains(mouse->position().toPoint()))
            closeDrawer();
    }
    // The press goes on to its control unchanged.
    if (isPressOnPage(this, watched, event))
        runReported([this] { m_container.read(lockNotifierProvider.notifier).resetTimer(); },
                    QStringLiteral("idle timer"));
    return QWidget::eventFilter(watched, event);
}
