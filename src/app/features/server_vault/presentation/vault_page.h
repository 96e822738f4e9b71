#pragma once

#include "features/vault/presentation/vault_in_use.h"

#include <QPointer>
#include <QWidget>

class ListPanel;
class OverlayPage;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class VaultDetailPanel;
class VaultSidebar;

// The main screen of server mode: sidebar, item list and detail side by side on a wide window;
// on a narrow one the list alone, with the sidebar in a drawer and the item types in a bottom bar.
class VaultPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 880;

    explicit VaultPage(ProviderContainer &container, QWidget *parent = nullptr);
    ~VaultPage() override;

    bool isWide() const { return m_wideActive; }
    VaultSidebar *sidebar() const { return m_sidebar; }
    ListPanel *listPanel() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    void openDrawer();
    void closeDrawer();

    // The bottom bar's destination for a type filter, and back.
    static int typeIndex(std::optional<CipherType> type);
    static std::optional<CipherType> typeForIndex(int index);

Q_SIGNALS:
    // Seams to the item editor and the settings page, which live elsewhere.
    void editItemRequested(const QString &id);
    void newItemRequested(CipherType type, std::optional<QString> folderId);
    void settingsRequested();
    // From the item detail panel, after the item's re-prompt.
    void editRequested(const VaultItem &item);
    void quickFillRequested(const VaultItem &item);
    void launchRequested(const QString &uri, const VaultItem &item);
    void profilesRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWideLayout();
    void buildNarrowLayout();
    QWidget *buildAppBar();
    QWidget *buildBottomBar();
    void buildDrawer();
    void connectItemActions();
    void connectSidebar();
    void installShortcuts();
    void render();
    void renderTexts();
    void applyLayout();
    void renderDetail(QStackedWidget *pane, VaultDetailPanel *panel, const std::optional<QString> &id);
    void connectDetailPanel(VaultDetailPanel *panel);
    void openNarrowDetail(const QString &id);

    // The vault in use, which the page reads and changes.
    VaultStore &store() const { return m_container.read(vaultStoreProvider); }

    ProviderContainer &m_container;
    std::optional<VaultStoreWatch> m_storeWatch;
    VaultPageView m_view;
    bool m_wideActive = false;
    bool m_syncScheduled = false;

    QLineEdit *m_search;
    VaultSidebar *m_sidebar;
    ListPanel *m_list;
    QStackedWidget *m_layouts;
    QWidget *m_wide;
    QWidget *m_wideSidebarSlot;
    QWidget *m_wideListSlot;
    QStackedWidget *m_detail;
    QLabel *m_placeholderText;
    VaultDetailPanel *m_detailPanel;
    QWidget *m_narrow;
    QLabel *m_narrowTitle;
    QWidget *m_narrowListSlot;
    QButtonGroup *m_destinations;
    QWidget *m_drawer;
    QWidget *m_drawerPanel;
    QPointer<OverlayPage> m_narrowDetailPage;
    QString m_narrowDetailId;
    QPointer<QLabel> m_narrowDetailTitle;
    QStackedWidget *m_narrowDetail = nullptr;
    VaultDetailPanel *m_narrowDetailPanel = nullptr;
};
