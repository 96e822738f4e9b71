#pragma once

#include "features/vault/presentation/vault_page.h"
#include "features/vault/presentation/vault_page_layout.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

class OverlayPage;
class QButtonGroup;
class QLabel;
class QStackedWidget;
class VaultDetailPane;

// The vault page of server mode: sidebar, item list and detail side by side on a wide window;
// on a narrow one the list alone under an app bar with the profile switcher, the sidebar in a
// drawer, the item types in a bottom bar and an item's detail as a page over the list. It
// carries the vault's keyboard shortcuts, the fill actions and the idle lock of the session.
class ServerVaultLayout : public VaultPageLayout
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 880;

    explicit ServerVaultLayout(ProviderContainer &container);

    int wideBreakpoint() const override { return kWideBreakpoint; }
    bool decryptsOnSelection() const override { return true; }
    QWidget *detailPlaceholder() override;
    void attach(VaultPage &page) override;
    void arrange(bool wide) override;
    void render(const VaultPageView &view) override;
    void openNarrowDetail(const QString &id) override;
    void pageResized() override;
    void pageShown() override;
    void filterEvent(QObject *watched, QEvent *event) override;

    void openDrawer();
    void closeDrawer();

private:
    QWidget *buildWideLayout();
    QWidget *buildNarrowLayout();
    QWidget *buildAppBar(QWidget *parent);
    QWidget *buildBottomBar(QWidget *parent);
    void buildDrawer();
    void connectItemActions();
    void installShortcuts();
    void renderTexts();

    ProviderContainer &m_container;
    VaultPage *m_page = nullptr;
    bool m_syncScheduled = false;

    QStackedWidget *m_layouts = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_wideSidebarSlot = nullptr;
    QWidget *m_wideListSlot = nullptr;
    QLabel *m_placeholderIcon = nullptr;
    QLabel *m_placeholderText = nullptr;
    QWidget *m_narrow = nullptr;
    QLabel *m_narrowTitle = nullptr;
    QWidget *m_narrowListSlot = nullptr;
    QButtonGroup *m_destinations = nullptr;
    QWidget *m_drawer = nullptr;
    QWidget *m_drawerPanel = nullptr;
    QPointer<OverlayPage> m_narrowDetailPage;
    QString m_narrowDetailId;
    QPointer<QLabel> m_narrowDetailTitle;
    VaultDetailPane *m_narrowDetail = nullptr;
};

// The vault page as server mode shows it.
VaultPage *serverVaultPage(ProviderContainer &container, QWidget *parent = nullptr);
