#include "features/vault/presentation/vault_page.h"

#include "core/widgets/page_press.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"
#include "features/vault/presentation/vault_detail_pane.h"
#include "features/vault/presentation/vault_page_layout.h"

#include <QApplication>
#include <QLineEdit>

VaultPage::VaultPage(ProviderContainer &container, std::unique_ptr<VaultPageLayout> layout, QWidget *parent)
    : QWidget(parent), m_container(container), m_layout(std::move(layout)),
      m_browsing(container.read(vaultStoreProvider).shared_from_this(), [this] { render(); })
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_sidebar = new VaultSidebar(container, m_browsing, m_search, m_layout->sidebarFeatures(), this);
    m_list = new ListPanel(container, m_browsing, m_search, m_layout->listFeatures(), this);
    m_detailPane = makeDetailPane(m_layout->detailPlaceholder(), this);
    connect(m_sidebar, &VaultSidebar::newItemRequested, this, &VaultPage::newItemRequested);
    connect(m_sidebar, &VaultSidebar::settingsRequested, this, &VaultPage::settingsRequested);
    connect(m_sidebar, &VaultSidebar::profilesRequested, this, &VaultPage::profilesRequested);
    connect(m_list, &ListPanel::openNarrowDetail, m_layout.get(), &VaultPageLayout::openNarrowDetail);

    m_storeWatch.emplace(container, this, [this] {
        // A change of mode puts another vault in place of the one browsed.
        m_browsing.setStore(store().shared_from_this());
        render();
    });
    m_layout->attach(*this);
    qApp->installEventFilter(this);
    applyLayout();
    render();
}

VaultPage::~VaultPage()
{
    qApp->removeEventFilter(this);
}

VaultDetailPanel *VaultPage::makeDetailPanel(QWidget *parent)
{
    auto *panel = new VaultDetailPanel(m_container, m_layout->detailFeatures(), parent);
    connect(panel, &VaultDetailPanel::editRequested, this, &VaultPage::editRequested);
    connect(panel, &VaultDetailPanel::quickFillRequested, this, &VaultPage::quickFillRequested);
    connect(panel, &VaultDetailPanel::launchRequested, this, &VaultPage::launchRequested);
    return panel;
}

VaultDetailPane *VaultPage::makeDetailPane(QWidget *placeholder, QWidget *parent)
{
    return new VaultDetailPane(placeholder, makeDetailPanel(), m_layout->decryptsOnSelection(), parent);
}

void VaultPage::render()
{
    const bool wasLoaded = m_view.isLoaded();
    m_view = m_browsing.view();
    // A sync publishes a fresh state without the search; the field keeps its text, so the
    // search is applied again and the list keeps agreeing with the field.
    if (!wasLoaded && m_view.isLoaded() && !m_search->text().isEmpty()
        && m_view.filter.searchQuery != m_search->text()) {
        m_browsing.setSearchQuery(m_search->text());
        if (m_browsing.view().filter.searchQuery == m_search->text())
            return; // rendered again by the change just published
        m_view = m_browsing.view();
    }
    m_sidebar->render(m_view);
    m_list->render(m_view);
    renderDetail(m_detailPane, m_view.selection.selectedItemId);
    m_layout->render(m_view);
}

std::optional<VaultItem> VaultPage::renderDetail(VaultDetailPane *pane, const std::optional<QString> &id, bool waiting)
{
    std::optional<VaultItem> item = id && m_view.isLoaded() ? store().decryptedItem(*id) : std::nullopt;
    if (item)
        pane->showItem(*item);
    else if (waiting || (m_layout->decryptsOnSelection() && m_view.isLoaded() && m_view.isDecryptingSelected()))
        pane->showProgress();
    else
        pane->showPlaceholder();
    return item;
}

void VaultPage::applyLayout()
{
    const bool wide = width() >= m_layout->wideBreakpoint();
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    m_list->setNarrow(!wide);
    m_layout->arrange(wide);
    // Moved to another parent, they are hidden until shown again.
    m_sidebar->show();
    m_list->show();
}

void VaultPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    m_layout->pageResized();
}

void VaultPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_layout->pageShown();
}

bool VaultPage::eventFilter(QObject *watched, QEvent *event)
{
    m_layout->filterEvent(watched, event);
    // A pointer press anywhere on the page: the user is there, and the vault's idle count starts
    // again. The press goes on to its control unchanged.
    if (isPressOnPage(this, watched, event))
        store().noteActivity();
    return QWidget::eventFilter(watched, event);
}
