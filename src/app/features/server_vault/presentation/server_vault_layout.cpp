/*
 * Arranges the server-mode vault page in a wide and a narrow layout that share one sidebar and one
 * item list, which arrange() moves between them. attach() builds both layouts and the drawer and
 * connects the page's signals to the edit page, the fill actions and the profiles, so it has to
 * come before arrange(), render() and the drawer calls. After that render() keeps the bottom bar
 * and the narrow detail page in step with the view, and renderTexts() sets wording and icons. The
 * first pageShown() also schedules the vault sync.
 */
#include "features/server_vault/presentation/server_vault_layout.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "core/widgets/themed_background.h"
#include "core/widgets/divider.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "features/server_vault/presentation/vault_profile_folders.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/fill/fill_actions.h"
#include "features/vault/presentation/vault_categories.h"
#include "features/vault/presentation/vault_detail_pane.h"
#include "features/vault/presentation/vault_page.h"
#include "features/vault/presentation/vault_shortcuts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bottom bar's destination for a type filter, and back.
int typeIndex(std::optional<CipherType> type)
{
    // Index 0 stands for no filter, so the types move up by one: enum value 0 becomes 1, value 2
    // becomes 3. typeForIndex() reads vaultCategories() by position, so that table must keep an
    // entry without a type first and the types in enum order.
    return type ? int(*type) + 1 : 0;
}

// Goes back through the table instead of subtracting one. An index below 0 or past the end means
// no filter.
std::optional<CipherType> typeForIndex(int index)
{
    if (index < 0 || index >= vaultCategories().size())
        return std::nullopt;
    return vaultCategories()[index].type;
}

// A lock over a line of text: the detail pane while nothing is selected.
QWidget *emptyDetail(QLabel *&icon, QLabel *&text)
{
    // Made without a parent, so whoever takes it into a pane has to own it. The labels go back
    // through the reference parameters because they are still empty; text and pixmap come later.
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("emptyDetail"));
    auto *column = new QVBoxLayout(placeholder);
    column->addStretch();
    icon = new QLabel(placeholder);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    text = new QLabel(placeholder);
    ColorRoles::setRole(text, ColorRoles::kMuted);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch();
    return placeholder;
}

} // namespace

// The page receives the layout as a unique_ptr and owns it. The container is only referenced, so
// it must outlive the layout.
VaultPage *serverVaultPage(ProviderContainer &container, QWidget *parent)
{
    return new VaultPage(container, std::make_unique<ServerVaultLayout>(container), parent);
}

ServerVaultLayout::ServerVaultLayout(ProviderContainer &container) : m_container(container) {}

// Remembers the two labels for renderTexts(), which uses them unchecked. This must therefore have
// been called before the texts are first rendered.
QWidget *ServerVaultLayout::detailPlaceholder()
{
    return emptyDetail(m_placeholderIcon, m_placeholderText);
}

void ServerVaultLayout::attach(VaultPage &page)
{
    // Set first, because the builders below read m_page for parents and panes.
    m_page = &page;
    page.setObjectName(QStringLiteral("vaultPage"));
    page.setFocusPolicy(Qt::ClickFocus);
    auto *outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    m_layouts = new QStackedWidget;
    outer->addWidget(new ThemedBackground(m_layouts, &page));
    m_layouts->addWidget(buildWideLayout());
    m_layouts->addWidget(buildNarrowLayout());
    buildDrawer();

    // Has to follow buildNarrowLayout(), which creates m_destinations. idClicked reports clicks
    // only, so the setChecked() in render() does not set the filter a second time.
    connect(m_destinations, &QButtonGroup::idClicked, this,
            [this](int id) { m_page->browsing().setTypeFilter(typeForIndex(id)); });
    connectItemActions();
    connect(&page, &VaultPage::profilesRequested, this, [this] { openVaultProfiles(m_page, m_container); });
    installShortcuts();
    // Comes last, since the texts go into widgets of both layouts.
    bindLocalizations(&page, [this](const AppLocalizations &) { renderTexts(); });
}

// Sidebar | list | detail.
QWidget *ServerVaultLayout::buildWideLayout()
{
    m_wide = new QWidget;
    m_wide->setObjectName(QStringLiteral("wideLayout"));
    auto *row = new QHBoxLayout(m_wide);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both slots stay empty until arrange() moves the sidebar and the list in.
    m_wideSidebarSlot = paneSlot(m_wide, 240);
    m_wideListSlot = paneSlot(m_wide, 360);
    row->addWidget(m_wideSidebarSlot);
    row->addWidget(newDivider(Qt::Vertical, m_wide));
    row->addWidget(m_wideListSlot);
    row->addWidget(newDivider(Qt::Vertical, m_wide));
    // The only column with a stretch, so it takes up the width that a larger window adds.
    row->addWidget(m_page->detailPane(), 1);
    return m_wide;
}

// App bar, list, bottom destinations; the sidebar goes into a drawer.
QWidget *ServerVaultLayout::buildNarrowLayout()
{
    m_narrow = new QWidget;
    m_narrow->setObjectName(QStringLiteral("narrowLayout"));
    auto *column = new QVBoxLayout(m_narrow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar(m_narrow));
    // There is no detail pane in this layout: openNarrowDetail() lays one over the page instead.
    m_narrowListSlot = paneSlot(m_narrow);
    column->addWidget(m_narrowListSlot, 1);
    column->addWidget(buildBottomBar(m_narrow));
    return m_narrow;
}

QWidget *ServerVaultLayout::buildAppBar(QWidget *parent)
{
    auto *appBar = new QWidget(parent);
    ColorRoles::setRole(appBar, ColorRoles::kAppBar);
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
    // Raises the page's own signal instead of opening the profiles here, so the request takes the
    // one path connected in attach().
    connect(switcher, &ProfileSwitcher::manageRequested, m_page, &VaultPage::profilesRequested);
    connect(menu, &QToolButton::clicked, this, &ServerVaultLayout::openDrawer);
    return appBar;
}

QWidget *ServerVaultLayout::buildBottomBar(QWidget *parent)
{
    auto *bottom = new QWidget(parent);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 4, 4, 4);
    // A button group is no widget and does not own its buttons: the group belongs to the page, the
    // buttons to the bar.
    m_destinations = new QButtonGroup(m_page);
    m_destinations->setExclusive(true);
    for (int i = 0; i < vaultCategories().size(); ++i) {
        auto *b = new QToolButton(bottom);
        b->setObjectName(QStringLiteral("destination%1").arg(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The id is the position in vaultCategories(). The click handler, render() and
        // renderTexts() all rely on that match.
        m_destinations->addButton(b, i);
        bottomLayout->addWidget(b);
    }
    return bottom;
}

void ServerVaultLayout::buildDrawer()
{
    // A child of the page outside its layouts, which is why openDrawer() and pageResized() have to
    // set its size by hand.
    m_drawer = new QWidget(m_page);
    m_drawer->setObjectName(QStringLiteral("drawer"));
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(m_drawer, ColorRoles::kScrim);
    m_drawer->hide();
    // The page is the filter object, not this layout. What a press on the drawer does is decided
    // in filterEvent().
    m_drawer->installEventFilter(m_page);
    m_drawerPanel = paneSlot(m_drawer, 280);
    m_drawerPanel->setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(m_drawerPanel, ColorRoles::kSurface);
}

// What the list, the detail panel and the sidebar ask of the item tools.
void ServerVaultLayout::connectItemActions()
{
    // Local names for the lambdas below to capture. Capturing `container` by reference refers to
    // the container itself, so it stays valid after this method returns.
    VaultPage *page = m_page;
    ProviderContainer &container = m_container;
    connect(page, &VaultPage::newItemRequested, this,
            [page, &container](CipherType type, std::optional<QString> folderId) {
                VaultEditPage::open(page, container, VaultEditPage::blankItem(type, folderId));
            });
    connect(page, &VaultPage::editRequested, this,
            [page, &container](const VaultItem &item) { VaultEditPage::open(page, container, item); });
    connect(page, &VaultPage::quickFillRequested, this, [page, &container](const VaultItem &item) {
        launchReported(FillActions::fillRequest(page, container, item), QStringLiteral("quick fill"));
    });
    connect(page, &VaultPage::launchRequested, this, [page, &container](const QString &uri, const VaultItem &item) {
        launchReported(FillActions::launchAndFillAction(page, container, uri, item.login), QStringLiteral("open URI"));
    });
    // The list's signals carry only an id, where the page's carry the whole item. The last
    // argument of listQuickAction tells the two apart: false fills, true opens the address.
    ListPanel *list = page->listPanel();
    connect(list, &ListPanel::quickFillRequested, this, [list, &container](const QString &id) {
        launchReported(FillActions::listQuickAction(list, container, id, false), QStringLiteral("quick fill"));
    });
    connect(list, &ListPanel::quickOpenRequested, this, [list, &container](const QString &id) {
        launchReported(FillActions::listQuickAction(list, container, id, true), QStringLiteral("open URI"));
    });
}

void ServerVaultLayout::installShortcuts()
{
    VaultShortcutsWrapper::Actions shortcutActions;
    shortcutActions.lock = [this] {
        runReported([this] { m_container.read(vaultStoreProvider).lock(); }, QStringLiteral("lock"));
    };
    // No folder chosen in advance, unlike the sidebar's picker.
    shortcutActions.newItem = [this](CipherType type) {
        VaultEditPage::open(m_page, m_container, VaultEditPage::blankItem(type));
    };
    new VaultShortcutsWrapper(m_page, m_page->searchField(), m_container, m_page->browsing(), shortcutActions);
}

void ServerVaultLayout::renderTexts()
{
    // Without localizations nothing is drawn, not even the icons.
    const auto l = AppLocalizations::of(m_page);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    m_placeholderText->setText(l->vaultSelectItem());
    m_placeholderIcon->setPixmap(
        SvgIcon::pixmap(QStringLiteral("lock"), s.outlineVariant, 64, m_page->devicePixelRatioF()));
    m_narrowTitle->setText(l->vaultTitle());
    // Found by the object name given in buildAppBar(), so the two strings must stay the same.
    if (auto *menu = m_page->findChild<QToolButton *>(QStringLiteral("drawerButton"))) {
        menu->setIcon(SvgIcon::icon(QStringLiteral("menu"), s.onSurface, 22));
        menu->setToolTip(l->commonMenu());
        menu->setAccessibleName(l->commonMenu());
    }
    for (int i = 0; i < vaultCategories().size(); ++i) {
        // Used without a null check: buildBottomBar() made one button for each position of the
        // same table.
        QAbstractButton *b = m_destinations->button(i);
        b->setText(vaultCategoryLabel(*l, vaultCategories()[i].type));
        // Qt picks On for a checked button and Off otherwise, so the chosen destination changes
        // colour without another pass here.
        QIcon icon;
        icon.addPixmap(SvgIcon::pixmap(vaultCategories()[i].icon, s.onSurfaceVariant, 22), QIcon::Normal, QIcon::Off);
        icon.addPixmap(SvgIcon::pixmap(vaultCategories()[i].icon, s.primary, 22), QIcon::Normal, QIcon::On);
        b->setIcon(icon);
    }
    m_page->render();
}

void ServerVaultLayout::render(const VaultPageView &view)
{
    // m_narrowDetail is a plain pointer to a child of this page, so it may be used only while the
    // guarded page pointer is set.
    if (m_narrowDetailPage) {
        const std::optional<VaultItem> item = m_page->renderDetail(m_narrowDetail, m_narrowDetailId, true);
        const VaultItemShell *shell = view.isLoaded() ? view.shell(m_narrowDetailId) : nullptr;
        // The name comes from the decrypted item, or else from the list row, so the title is there
        // before decryption is done. With neither it is empty.
        if (m_narrowDetailTitle)
            m_narrowDetailTitle->setText(item ? item->name : shell ? shell->name : QString());
    }
    // A vault that is not loaded counts as unfiltered and checks button 0. If no button has the
    // index, the last choice stays.
    const int index = typeIndex(view.isLoaded() ? view.filter.typeFilter : std::nullopt);
    if (QAbstractButton *b = m_destinations->button(index))
        b->setChecked(true);
}

// Adding a widget to a layout gives it a new parent, which takes it out of its former slot. That
// is how one sidebar and one list serve both layouts, and their state goes along with them.
void ServerVaultLayout::arrange(bool wide)
{
    QWidget *sidebarSlot = wide ? m_wideSidebarSlot : m_drawerPanel;
    QWidget *listSlot = wide ? m_wideListSlot : m_narrowListSlot;
    sidebarSlot->layout()->addWidget(m_page->sidebar());
    listSlot->layout()->addWidget(m_page->listPanel());
    m_layouts->setCurrentWidget(wide ? m_wide : m_narrow);
    // The sidebar has just left the drawer, so an open one would show an empty panel.
    if (wide)
        closeDrawer();
}

// Opens the drawer and also fits an open one to a new page size. The panel keeps its width and
// takes the page's height; raise() puts the drawer above the layouts, which share its parent.
void ServerVaultLayout::openDrawer()
{
    m_drawer->setGeometry(m_page->rect());
    m_drawerPanel->setGeometry(0, 0, m_drawerPanel->width(), m_page->height());
    m_drawer->show();
    m_drawer->raise();
}

void ServerVaultLayout::closeDrawer()
{
    m_drawer->hide();
}

void ServerVaultLayout::openNarrowDetail(const QString &id)
{
    // At most one detail page stays open. The old one is dismissed before the members below are
    // pointed at the new one.
    if (m_narrowDetailPage)
        m_narrowDetailPage->dismiss();
    m_narrowDetailId = id;
    auto *page = new OverlayPage(m_page);
    m_narrowDetailPage = page;
    page->setObjectName(QStringLiteral("narrowDetailPage"));

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoRaise(true);
    page->setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(page, ColorRoles::kSurface);
    bindTheme(back, [back](const ColorScheme &s) {
        back->setIcon(SvgIcon::icon(QStringLiteral("arrow-left"), s.onSurface, 20));
    });
    if (const auto l = AppLocalizations::of(m_page)) {
        back->setToolTip(l->commonBack());
        back->setAccessibleName(l->commonBack());
    }
    m_narrowDetailTitle = new QLabel(page);
    m_narrowDetailTitle->setObjectName(QStringLiteral("narrowDetailTitle"));
    m_narrowDetailTitle->setFont(AppTheme::titleFont(18));
    bar->addWidget(back);
    bar->addWidget(m_narrowDetailTitle, 1);
    layout->addLayout(bar);
    // renderTexts() refreshes only the wide pane's placeholder, so this pane's labels are dropped.
    // Passing the members here would leave them pointing into a page that is later destroyed.
    QLabel *unusedIcon = nullptr;
    QLabel *unusedText = nullptr;
    m_narrowDetail = m_page->makeDetailPane(emptyDetail(unusedIcon, unusedText), page);
    layout->addWidget(m_narrowDetail, 1);
    connect(back, &QToolButton::clicked, page, &OverlayPage::dismiss);
    page->open();
    // The new pane and title are empty until this render fills them, which works because the
    // members are already set.
    m_page->render();
}

// Only an open drawer needs this; a closed one gets its size when it opens.
void ServerVaultLayout::pageResized()
{
    if (m_drawer->isVisible())
        openDrawer();
}

void ServerVaultLayout::pageShown()
{
    // A page can be shown many times, but focus and sync are dealt with at the first showing only.
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    // The vault's keys work before anything inside the page was clicked.
    if (!m_page->isAncestorOf(QApplication::focusWidget()))
        m_page->setFocus(Qt::OtherFocusReason);
    // After the first frame, so that the page shows before the sync starts working.
    QTimer::singleShot(0, this, [this] { startVaultSync(m_page->store()); });
}

void ServerVaultLayout::filterEvent(QObject *watched, QEvent *event)
{
    if (watched == m_drawer && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position and the panel's geometry are both relative to the drawer, so they compare
        // directly. With a panel 280 wide at the left edge, a press at x = 300 closes the drawer
        // and one at x = 100 does not.
        if (!m_drawerPanel->geometry().contains(mouse->position().toPoint()))
            closeDrawer();
    }
}
