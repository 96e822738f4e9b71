#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/presentation/vault_in_use.h"
#include "foundation/state/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ListPanel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QStackedWidget;
class VaultDetailPanel;
class VaultSidebar;

// The working screen of the open local vault, made of the vault page's sidebar, list and
// detail over the page backend of the vault in use. From 800 px on it lays them side by side;
// narrower windows get an app bar with the sidebar as a drawer, and an item's detail as a
// page of its own. Each change of layout builds the panes anew.
class LocalVaultPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 800;
    static constexpr int kSidebarWidth = 220;
    static constexpr int kListWidth = 320;

    explicit LocalVaultPage(ProviderContainer &container, QWidget *parent = nullptr);

    bool isWide() const { return m_wide; }

Q_SIGNALS:
    // The settings button; whoever shows the page opens the settings screen.
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Presses on the page restart the idle lock.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseLayout(int width);
    QWidget *buildWide();
    QWidget *buildNarrow();
    // The sidebar and the list side by side in `body`, sharing one search field.
    QHBoxLayout *buildPanes(QWidget *body, bool wide);
    VaultSidebar *makeSidebar(QLineEdit *search, QWidget *parent);
    ListPanel *makeList(QLineEdit *search, QWidget *parent);
    VaultDetailPanel *makeDetailPanel(QWidget *parent);
    void render();
    void openNarrowDetail(const QString &id);
    void createFolder();
    void openEditor(const VaultItem &item);

    // The vault in use, which the page reads and changes.
    VaultStore &store() const { return m_container.read(vaultStoreProvider); }

    ProviderContainer &m_container;
    std::optional<VaultStoreWatch> m_storeWatch;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_layout;
    bool m_wide = false;
    bool m_built = false;

    QPointer<VaultSidebar> m_sidebar;
    QPointer<ListPanel> m_list;
    // Wide: the selected item's detail, or a hint while none is selected.
    QPointer<QStackedWidget> m_detailPane;
    QPointer<VaultDetailPanel> m_detail;
    // Narrow: the list, or the detail of the tapped item, which stays on show when it is gone.
    QPointer<QStackedWidget> m_pages;
    QPointer<QLabel> m_narrowTitle;
    QPointer<VaultDetailPanel> m_narrowDetail;
    std::optional<VaultItem> m_shown;
};

// How a hidden value is shown: one dot per UTF-16 unit, at least 6 and at most 20.
QString standaloneMaskedValue(const QString &value);
