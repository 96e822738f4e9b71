/*
 * Arranges the panes of a VaultPage for the local vault, as a wide or a narrow frame. The page
 * supplies the sidebar, list and detail pane; arrange() moves them into a freshly built frame, and
 * attach() must have run first because it sets the page and the stack used there. In the narrow
 * frame an item opens through openNarrowDetail() into m_shown, which render() refreshes from the
 * store and paints until the user goes back. Creating folders and editing items start here and are
 * carried out by the store and the local item editor.
 */
#include "features/local_vault/presentation/local_vault_layout.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/text_input_dialog.h"
#include "core/widgets/themed_background.h"
#include "core/widgets/divider.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/local_vault/presentation/local_item_editor.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/vault_detail_pane.h"
#include "features/vault/presentation/vault_page.h"
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *appBarButton(const char *objectName, const QString &glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgIcon::icon(glyph, AppTheme::scheme().onSurfaceVariant, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    return button;
}

// Callers cast bar->layout() to QHBoxLayout to add their buttons, so the row has to stay of that
// type.
QWidget *appBar(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    ColorRoles::setRole(bar, ColorRoles::kAppBar);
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
    // The new folder itself isn't needed; awaiting it lets an exception from createFolder() pass
    // to this task's awaiter.
    QCoro::Task<VaultFolder> creating = store->createFolder(std::move(name));
    co_await creating;
}

} // namespace

// An empty value and one of 3 characters both give 6 dots, 12 give 12, and 40 give 20, so the dots
// tell the length just between those bounds.
QString standaloneMaskedValue(const QString &value)
{
    return QString(qBound(6, int(value.size()), 20), QChar(0x2022));
}

// The layout goes to the page as a unique_ptr and keeps a reference to the container, which has to
// outlive it.
VaultPage *localVaultPage(ProviderContainer &container, QWidget *parent)
{
    return new VaultPage(container, std::make_unique<LocalVaultLayout>(container), parent);
}

LocalVaultLayout::LocalVaultLayout(ProviderContainer &container) : m_container(container) {}

// newFolder and lockRow are switched on, and attach() connects the signals that answer them.
VaultSidebar::Features LocalVaultLayout::sidebarFeatures() const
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
    return features;
}

ListPanel::Features LocalVaultLayout::listFeatures() const
{
    ListPanel::Features features;
    features.compactToggle = false;
    features.multiSelect = false;
    features.quickActions = false;
    features.headerForOneGroup = false;
    return features;
}

VaultDetailPanel::Features LocalVaultLayout::detailFeatures() const
{
    VaultDetailPanel::Features features;
    features.reprompt = false;
    features.fill = false;
    features.trash = false;
    features.totpCode = false;
    features.attachments = false;
    features.mask = standaloneMaskedValue;
    return features;
}

// Has to run before attach(), which binds the hint's text to the language through
// m_selectItemHint. The label has no parent yet; the caller places it.
QWidget *LocalVaultLayout::detailPlaceholder()
{
    m_selectItemHint = new QLabel;
    m_selectItemHint->setObjectName(QStringLiteral("selectItemLabel"));
    m_selectItemHint->setAlignment(Qt::AlignCenter);
    ColorRoles::setRole(m_selectItemHint, ColorRoles::kMuted);
    return m_selectItemHint;
}

void LocalVaultLayout::attach(VaultPage &page)
{
    m_page = &page;
    page.setObjectName(QStringLiteral("standaloneVaultPage"));
    m_stack = new QStackedLayout(&page);
    m_stack->setContentsMargins(0, 0, 0, 0);
    QLabel *hint = m_selectItemHint;
    bindLocalizations(hint, [hint](const AppLocalizations &l) { hint->setText(l.vaultSelectItem()); });

    // The signal's optional string is ignored and blankItem() gets nullopt in its place; the time
    // comes from clockProvider, not from a direct call to the system clock.
    connect(&page, &VaultPage::newItemRequested, this, [this](CipherType type, std::optional<QString>) {
        openEditor(VaultEditPage::blankItem(type, std::nullopt, m_container.read(clockProvider).now().toLocalTime()));
    });
    connect(&page, &VaultPage::editRequested, this, &LocalVaultLayout::openEditor);
    VaultSidebar *sidebar = page.sidebar();
    connect(sidebar, &VaultSidebar::newFolderRequested, this, &LocalVaultLayout::createFolder);
    connect(sidebar, &VaultSidebar::lockRequested, this, [this] { m_container.read(vaultStoreProvider).lock(); });
}

// Replaces the frame that is up; the first call finds none and just builds one.
void LocalVaultLayout::arrange(bool wide)
{
    if (m_layout) {
        // The page's panes outlive the frame that held them.
        for (QWidget *pane : {static_cast<QWidget *>(m_page->sidebar()), static_cast<QWidget *>(m_page->listPanel()),
                              static_cast<QWidget *>(m_page->detailPane())})
            pane->setParent(m_page);
        // Deleting the frame also destroys m_pages, m_narrowTitle and m_narrowDetail, whose
        // QPointers then turn null. render() uses that to tell that the wide frame is up.
        delete m_layout;
    }
    // A rebuilt narrow frame starts at the list, so no item may still count as open.
    m_shown.reset();
    m_layout = wide ? buildWide() : buildNarrow();
    m_stack->addWidget(m_layout);
    m_stack->setCurrentWidget(m_layout);
    m_page->render();
}

QWidget *LocalVaultLayout::buildWide()
{
    auto *layout = new QWidget(m_page);
    layout->setObjectName(QStringLiteral("wideLayout"));
    auto *body = new QWidget(layout);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *sidebarSlot = paneSlot(body, kSidebarWidth);
    sidebarSlot->layout()->addWidget(m_page->sidebar());
    QWidget *listSlot = paneSlot(body, kListWidth);
    listSlot->layout()->addWidget(m_page->listPanel());
    row->addWidget(sidebarSlot);
    row->addWidget(newDivider(Qt::Vertical, body));
    row->addWidget(listSlot);
    row->addWidget(newDivider(Qt::Vertical, body));
    // Stretch 1 gives the detail whatever width the two slots and the dividers leave.
    row->addWidget(m_page->detailPane(), 1);
    // buildNarrow() hides this pane explicitly, and that would last through the move into this
    // frame.
    m_page->detailPane()->show();
    auto *outer = new QVBoxLayout(layout);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedBackground(body, layout));
    return layout;
}

// Builds two pages in m_pages: the list with its app bar and drawer at index 0, the detail at
// index 1. openNarrowDetail() and backToList switch by those numbers, so the order of the
// addWidget() calls matters.
QWidget *LocalVaultLayout::buildNarrow()
{
    auto *layout = new QWidget(m_page);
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
    // A minimum of 1 replaces the label's own size hint, so a long title can't force the bar
    // wider; 0 would count as unset.
    title->setMinimumWidth(1);
    auto *newItem = appBarButton("newItemButton", QStringLiteral("plus"), bar);
    auto *settings = appBarButton("settingsButton", QStringLiteral("settings"), bar);
    auto *barRow = static_cast<QHBoxLayout *>(bar->layout());
    barRow->addWidget(drawerButton);
    barRow->addWidget(title, 1);
    barRow->addWidget(newItem);
    barRow->addWidget(settings);
    listColumn->addWidget(bar);

    // The sidebar as a drawer beside the list, closed at first.
    auto *body = new QWidget(listPage);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // 220 + 40 = 260 for the drawer, against 220 for the sidebar in the wide frame.
    QWidget *drawer = paneSlot(body, kSidebarWidth + 40);
    drawer->layout()->addWidget(m_page->sidebar());
    drawer->hide();
    row->addWidget(drawer);
    row->addWidget(m_page->listPanel(), 1);
    listColumn->addWidget(new ThemedBackground(body, listPage), 1);
    // The wide layout's detail pane waits out of sight; the narrow one opens a page of its own.
    m_page->detailPane()->hide();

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
    // A second detail panel, separate from the page's pane, so it gets its own item in render().
    m_narrowDetail = m_page->makeDetailPanel(detailPage);
    detailColumn->addWidget(m_narrowDetail, 1);

    m_pages->addWidget(listPage);
    m_pages->addWidget(detailPage);

    // Clearing m_shown stops render() from refreshing an item that is no longer open; deleting the
    // item takes the same way back.
    const auto backToList = [this] {
        m_shown.reset();
        m_pages->setCurrentIndex(0);
    };
    connect(drawerButton, &QToolButton::clicked, this, [drawer] { drawer->setVisible(!drawer->isVisible()); });
    // Checked again on the press, although render() also disables the button while the vault isn't
    // loaded.
    connect(newItem, &QToolButton::clicked, this, [this] {
        if (m_page->browsing().view().isLoaded())
            m_page->sidebar()->showNewItemDialog();
    });
    connect(settings, &QToolButton::clicked, m_page, &VaultPage::settingsRequested);
    connect(back, &QToolButton::clicked, this, backToList);
    connect(m_narrowDetail, &VaultDetailPanel::deleted, this, backToList);
    bindLocalizations(layout, [this, title, drawerButton, newItem, settings, back](const AppLocalizations &l) {
        title->setText(l.standaloneVaultTitle());
        nameButton(drawerButton, l.vaultFolders());
        nameButton(newItem, l.vaultNewItem());
        nameButton(settings, l.settingsTitle());
        nameButton(back, l.commonBack());
        newItem->setEnabled(m_page->browsing().view().isLoaded());
    });
    return layout;
}

// Has work to do just in the narrow frame; in the wide one m_pages is null.
void LocalVaultLayout::render(const VaultPageView &view)
{
    if (!m_pages)
        return;
    if (QWidget *newItem = m_pages->findChild<QWidget *>(QStringLiteral("newItemButton")))
        newItem->setEnabled(view.isLoaded());
    if (m_shown) {
        // An edit or a favourite shows at once; an item that is gone stays as it was.
        if (const std::optional<VaultItem> item = m_page->store().decryptedItem(m_shown->id))
            m_shown = item;
        m_narrowTitle->setText(m_shown->name);
        m_narrowDetail->setItem(*m_shown);
    }
}

// An item the store can't give leaves the list on show, and a call in the wide frame does nothing.
// m_shown is set before the page is drawn because render() fills the title and panel from it, and
// the switch comes last so that the detail appears filled.
void LocalVaultLayout::openNarrowDetail(const QString &id)
{
    const std::optional<VaultItem> item = m_page->store().decryptedItem(id);
    if (!item || !m_pages)
        return;
    m_shown = item;
    m_page->render();
    m_pages->setCurrentIndex(1);
}

// Without texts or a loaded vault no dialog opens.
void LocalVaultLayout::createFolder()
{
    const auto l = AppLocalizations::of(m_page);
    if (!l || !m_page->browsing().view().isLoaded())
        return;
    // The answer can come after the page is gone; the QPointer then drops it.
    QPointer<VaultPage> page(m_page);
    SmallDialogs::askText(m_page, l->vaultNewFolder(), l->vaultFieldName(), QString(), l->commonCancel(),
                          l->vaultSave(), [page](const QString &name) {
                              // shared_from_this() gives the task its own share of the store, so
                              // the store must already be held by a shared_ptr.
                              if (page)
                                  launchReported(createFolderIn(page->store().shared_from_this(), name),
                                                 QStringLiteral("new folder"));
                          });
}

void LocalVaultLayout::openEditor(const VaultItem &item)
{
    openLocalItemEditor(m_page, m_container, item);
}
