/*
 * Runs the local vault's screen as one widget that builds its own sidebar, list and detail.
 * resizeEvent() passes the width to chooseLayout(), which throws the whole frame away and builds
 * the other one when the breakpoint is crossed. m_storeWatch calls render(), which takes one view
 * and spreads it over whichever panes exist. An event filter on the application restarts the idle
 * timer on presses in the page, while edits, new folders and locking go out to the editor, the
 * store and the notifier.
 */
#include "features/local_vault/presentation/local_vault_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_press.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/text_input_dialog.h"
#include "core/widgets/themed_background.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/local_vault/presentation/local_item_editor.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame *verticalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::scheme(parent).outlineVariant.name()));
    return line;
}

QToolButton *appBarButton(const char *objectName, const QString &glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgIcon::icon(glyph, AppTheme::scheme(parent).onSurfaceVariant, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    return button;
}

// buildNarrow() casts bar->layout() back to QHBoxLayout, so the type of this row can't change
// alone.
QWidget *appBar(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setProperty(AppTheme::kRoleProperty, "appbar");
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    return bar;
}

// Names an icon button in the current language, for its tooltip and assistive tools alike.
void nameButton(QToolButton *button, const QString &name)
{
    button->setToolTip(name);
    button->setAccessibleName(name);
}

// Keeps the store it started with, which a change of mode meanwhile does not end.
QCoro::Task<> createFolderIn(std::shared_ptr<VaultStore> store, QString name)
{
    QCoro::Task<VaultFolder> creating = store->createFolder(std::move(name));
    co_await creating;
}

} // namespace

QString standaloneMaskedValue(const QString &value)
{
    return QString(qBound(6, int(value.size()), 20), QChar(0x2022));
}

LocalVaultPage::LocalVaultPage(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("standaloneVaultPage"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_storeWatch.emplace(container, this, [this] { render(); });
    chooseLayout(width());
    // Presses land on child widgets, not on the page, so the filter sits on the application and
    // eventFilter() picks out those that belong here.
    qApp->installEventFilter(this);
}

// Just watches: the base filter's answer lets the event go on to its target.
bool LocalVaultPage::eventFilter(QObject *watched, QEvent *event)
{
    if (isPressOnPage(this, watched, event))
        m_container.read(localVaultNotifierProvider.notifier).resetIdleTimer();
    return QWidget::eventFilter(watched, event);
}

void LocalVaultPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseLayout(event->size().width());
}

// Rebuilds just when the width crosses kWideMinWidth; a width equal to it counts as wide.
void LocalVaultPage::chooseLayout(int width)
{
    const bool wide = width >= kWideMinWidth;
    // m_built makes the first call build a frame even if m_wide already happens to match.
    if (m_built && wide == m_wide)
        return;
    m_built = true;
    m_wide = wide;
    // The sidebar, list, search field and detail go with the old frame. render() tests the
    // pointers to them to see which layout is up, so those of the absent layout must read as null
    // after this.
    delete m_layout;
    // The open item is forgotten with its page, so a narrow frame starts at the list.
    m_shown.reset();
    m_layout = wide ? buildWide() : buildNarrow();
    m_stack->addWidget(m_layout);
    m_stack->setCurrentWidget(m_layout);
    render();
}

// Creates the part both layouts share and returns the row so that buildWide() can append the
// detail. One search field is handed to the sidebar and the list alike, so it has to be made
// before them.
QHBoxLayout *LocalVaultPage::buildPanes(QWidget *body, bool wide)
{
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *search = new QLineEdit(body);
    search->setObjectName(QStringLiteral("searchField"));
    m_sidebar = makeSidebar(search, body);
    m_list = makeList(search, body);
    row->addWidget(m_sidebar);
    if (wide)
        row->addWidget(verticalDivider(body));
    // In the wide layout the list has a fixed width and the detail stretches; in the narrow one
    // the list takes the room that is left.
    row->addWidget(m_list, wide ? 0 : 1);
    return row;
}

// Wires the sidebar's requests: new items and folders are handled here, settings are passed on as
// the page's own signal, and locking goes to the notifier.
VaultSidebar *LocalVaultPage::makeSidebar(QLineEdit *search, QWidget *parent)
{
    VaultSidebar::Features features;
    features.counts = false;
    features.sshKeys = false;
    features.sync = false;
    features.profiles = false;
    features.trash = false;
    features.folderMenus = false;
    features.newFolder = true;
    features.lockRow = true;
    features.title = [](const AppLocalizations &l) { return l.standaloneVaultTitle(); };
    auto *sidebar = new VaultSidebar(m_container, search, features, parent);
    connect(sidebar, &VaultSidebar::newItemRequested, this, [this](CipherType type, std::optional<QString>) {
        openEditor(VaultEditPage::blankItem(type, std::nullopt, QDateTime::currentDateTime()));
    });
    connect(sidebar, &VaultSidebar::newFolderRequested, this, &LocalVaultPage::createFolder);
    connect(sidebar, &VaultSidebar::settingsRequested, this, &LocalVaultPage::settingsRequested);
    connect(sidebar, &VaultSidebar::lockRequested, this,
            [this] { m_container.read(localVaultNotifierProvider.notifier).lock(); });
    return sidebar;
}

ListPanel *LocalVaultPage::makeList(QLineEdit *search, QWidget *parent)
{
    ListPanel::Features features;
    features.compactToggle = false;
    features.multiSelect = false;
    features.quickActions = false;
    features.headerForOneGroup = false;
    return new ListPanel(m_container, search, features, parent);
}

// Used for both the wide pane and the narrow page, so an edit request reaches openEditor() from
// either, and values are hidden by standaloneMaskedValue().
VaultDetailPanel *LocalVaultPage::makeDetailPanel(QWidget *parent)
{
    VaultDetailPanel::Features features;
    features.reprompt = false;
    features.fill = false;
    features.trash = false;
    features.totpCode = false;
    features.attachments = false;
    features.mask = standaloneMaskedValue;
    auto *panel = new VaultDetailPanel(m_container, features, parent);
    connect(panel, &VaultDetailPanel::editRequested, this, &LocalVaultPage::openEditor);
    return panel;
}

QWidget *LocalVaultPage::buildWide()
{
    auto *layout = new QWidget(this);
    layout->setObjectName(QStringLiteral("wideLayout"));
    auto *body = new QWidget(layout);
    // buildPanes() has to come first, as it sets the m_sidebar and m_list that get their fixed
    // widths next.
    QHBoxLayout *row = buildPanes(body, true);
    m_sidebar->setFixedWidth(kSidebarWidth);
    m_list->setFixedWidth(kListWidth);

    m_detailPane = new QStackedWidget(body);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    auto *hint = new QLabel(m_detailPane);
    hint->setObjectName(QStringLiteral("selectItemLabel"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setProperty(AppTheme::kRoleProperty, "muted");
    m_detail = makeDetailPanel(m_detailPane);
    // The hint becomes index 0 and the panel index 1, the numbers render() switches by, so these
    // two calls can't trade places.
    m_detailPane->addWidget(hint);
    m_detailPane->addWidget(m_detail);
    bindLocalizations(hint, [hint](const AppLocalizations &l) { hint->setText(l.vaultSelectItem()); });

    row->addWidget(verticalDivider(body));
    row->addWidget(m_detailPane, 1);
    auto *outer = new QVBoxLayout(layout);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedBackground(body, layout));
    return layout;
}

// Puts the list and the detail on separate pages, each with an app bar. Unlike the wide layout,
// the detail here follows m_shown, set by openNarrowDetail(), and not the current selection.
QWidget *LocalVaultPage::buildNarrow()
{
    auto *layout = new QWidget(this);
    layout->setObjectName(QStringLiteral("narrowLayout"));
    m_pages = new QStackedWidget(layout);
    auto *outer = new QVBoxLayout(layout);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto *listPage = new QWidget(m_pages);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    QWidget *bar = appBar(listPage);
    bar->setObjectName(QStringLiteral("appBar"));
    auto *drawerButton = appBarButton("drawerButton", QStringLiteral("folder"), bar);
    auto *title = new QLabel(bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    title->setFont(AppTheme::titleFont());
    title->setMinimumWidth(1);
    auto *newItem = appBarButton("newItemButton", QStringLiteral("plus"), bar);
    auto *settings = appBarButton("settingsButton", QStringLiteral("settings"), bar);
    auto *barRow = static_cast<QHBoxLayout *>(bar->layout());
    barRow->addWidget(drawerButton);
    barRow->addWidget(title, 1);
    barRow->addWidget(newItem);
    barRow->addWidget(settings);
    listColumn->addWidget(bar);

    auto *body = new QWidget(listPage);
    buildPanes(body, false);
    m_sidebar->setFixedWidth(kSidebarWidth + 40);
    // The drawer starts closed; an explicit hide keeps it so when the frame is shown.
    m_sidebar->hide();
    m_list->setNarrow(true);
    listColumn->addWidget(new ThemedBackground(body, listPage), 1);

    auto *detailPage = new QWidget(m_pages);
    detailPage->setObjectName(QStringLiteral("narrowDetailPage"));
    auto *detailColumn = new QVBoxLayout(detailPage);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    QWidget *detailBar = appBar(detailPage);
    auto *back = appBarButton("backButton", QStringLiteral("arrow-left"), detailBar);
    m_narrowTitle = new QLabel(detailBar);
    m_narrowTitle->setObjectName(QStringLiteral("detailPageTitle"));
    m_narrowTitle->setFont(AppTheme::titleFont());
    m_narrowTitle->setMinimumWidth(1);
    static_cast<QHBoxLayout *>(detailBar->layout())->addWidget(back);
    static_cast<QHBoxLayout *>(detailBar->layout())->addWidget(m_narrowTitle, 1);
    detailColumn->addWidget(detailBar);
    m_narrowDetail = makeDetailPanel(detailPage);
    detailColumn->addWidget(m_narrowDetail, 1);

    // List at 0 and detail at 1, as backToList and openNarrowDetail() expect.
    m_pages->addWidget(listPage);
    m_pages->addWidget(detailPage);

    // Forgets the item before the list returns, so later renders no longer look it up in the
    // store. Reached by the back button and after a deletion.
    const auto backToList = [this] {
        m_shown.reset();
        m_pages->setCurrentIndex(0);
    };
    connect(drawerButton, &QToolButton::clicked, this, [this] { m_sidebar->setVisible(!m_sidebar->isVisible()); });
    connect(newItem, &QToolButton::clicked, this, [this] {
        if (store().browsing().view().isLoaded())
            m_sidebar->showNewItemDialog();
    });
    connect(settings, &QToolButton::clicked, this, &LocalVaultPage::settingsRequested);
    connect(back, &QToolButton::clicked, this, backToList);
    connect(m_narrowDetail, &VaultDetailPanel::deleted, this, backToList);
    connect(m_list, &ListPanel::openNarrowDetail, this, &LocalVaultPage::openNarrowDetail);
    bindLocalizations(layout, [this, title, drawerButton, newItem, settings, back](const AppLocalizations &l) {
        title->setText(l.standaloneVaultTitle());
        nameButton(drawerButton, l.vaultFolders());
        nameButton(newItem, l.vaultNewItem());
        nameButton(settings, l.settingsTitle());
        nameButton(back, l.commonBack());
        newItem->setEnabled(store().browsing().view().isLoaded());
    });
    return layout;
}

// Takes one view for all panes, so they show the same state. The null checks let it serve both
// layouts: m_detailPane belongs to the wide one, m_pages to the narrow one.
void LocalVaultPage::render()
{
    const VaultPageView view = store().browsing().view();
    if (m_sidebar)
        m_sidebar->render(view);
    if (m_list)
        m_list->render(view);
    if (m_detailPane) {
        // No selection, or a selected item that the store doesn't yield, leaves this empty and
        // brings back the hint at index 0.
        const std::optional<VaultItem> item = view.selection.selectedItemId
                                                  ? store().decryptedItem(*view.selection.selectedItemId)
                                                  : std::nullopt;
        if (item)
            m_detail->setItem(*item);
        m_detailPane->setCurrentIndex(item ? 1 : 0);
    }
    if (m_pages) {
        if (QWidget *newItem = m_pages->findChild<QWidget *>(QStringLiteral("newItemButton")))
            newItem->setEnabled(view.isLoaded());
        if (m_shown) {
            // An edit or a favourite shows at once; an item that is gone stays as it was.
            if (const std::optional<VaultItem> item = store().decryptedItem(m_shown->id))
                m_shown = item;
            m_narrowTitle->setText(m_shown->name);
            m_narrowDetail->setItem(*m_shown);
        }
    }
}

// Looks the item up first and stays on the list if there is none. The order then counts: m_shown
// feeds render(), which fills the title and panel, and after that the page is switched.
void LocalVaultPage::openNarrowDetail(const QString &id)
{
    const std::optional<VaultItem> item = store().decryptedItem(id);
    if (!item || !m_pages)
        return;
    m_shown = item;
    render();
    m_pages->setCurrentIndex(1);
}

void LocalVaultPage::createFolder()
{
    const auto l = AppLocalizations::of(this);
    if (!l || !store().browsing().view().isLoaded())
        return;
    // The callback can fire after the page is destroyed, so it tests a QPointer and not this.
    QPointer<LocalVaultPage> self(this);
    SmallDialogs::askText(
        this, l->vaultNewFolder(), l->vaultFieldName(), QString(), l->commonCancel(), l->vaultSave(),
        [self](const QString &name) {
            // The store is read when the name is given, not when the dialog opens, and
            // createFolderIn() then holds a share of it until the task ends.
            if (self)
                launchReported(createFolderIn(self->m_container.read(vaultStoreProvider).shared_from_this(), name),
                               QStringLiteral("new folder"));
        });
}

void LocalVaultPage::openEditor(const VaultItem &item)
{
    openLocalItemEditor(this, m_container, item);
}
