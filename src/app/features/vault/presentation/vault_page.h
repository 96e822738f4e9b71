#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/presentation/vault_in_use.h"
#include "foundation/state/provider_container.h"

#include <QWidget>

#include <memory>
#include <optional>

class ListPanel;
class QLineEdit;
class VaultDetailPane;
class VaultDetailPanel;
class VaultPageLayout;
class VaultSidebar;

// The working screen of the vault in use, in either mode: the sidebar, the item list and the
// selected item's detail over the vault store, with one search field and one browsing (filter and
// selection) the sidebar and the list share. It watches the store and shows each change, chooses the wide or the narrow layout by its
// width, and leaves to its layout what the mode adds: where the panes stand, app bars, a drawer,
// the item editor and the idle lock.
class VaultPage : public QWidget
{
    Q_OBJECT
public:
    VaultPage(ProviderContainer &container, std::unique_ptr<VaultPageLayout> layout, QWidget *parent = nullptr);
    ~VaultPage() override;

    bool isWide() const { return m_wide; }
    VaultSidebar *sidebar() const { return m_sidebar; }
    ListPanel *listPanel() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    // The selected item's detail on a wide window.
    VaultDetailPane *detailPane() const { return m_detailPane; }
    const VaultPageView &view() const { return m_view; }
    ProviderContainer &container() const { return m_container; }
    // The vault in use, which the page reads and changes.
    VaultStore &store() const { return m_container.read(vaultStoreProvider); }
    // The page's filter and selection over the vault in use.
    VaultBrowsing &browsing() { return m_browsing; }

    // A detail panel with the mode's features, whose requests the page passes on; for the narrow
    // detail page of a layout as for the wide pane.
    VaultDetailPanel *makeDetailPanel(QWidget *parent = nullptr);
    // The same panel in a pane with `placeholder`.
    VaultDetailPane *makeDetailPane(QWidget *placeholder, QWidget *parent);
    // Shows in `pane` the item `id`, its progress while it is being decrypted, or the
    // placeholder; `waiting` shows the progress also where the placeholder would be. Yields the
    // item shown.
    std::optional<VaultItem> renderDetail(VaultDetailPane *pane, const std::optional<QString> &id,
                                          bool waiting = false);
    void render();

Q_SIGNALS:
    // From the sidebar; whoever shows the page opens the settings screen.
    void settingsRequested();
    void newItemRequested(CipherType type, std::optional<QString> folderId);
    void profilesRequested();
    // From an item detail panel, after the item's re-prompt.
    void editRequested(const VaultItem &item);
    void quickFillRequested(const VaultItem &item);
    void launchRequested(const QString &uri, const VaultItem &item);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLayout();

    ProviderContainer &m_container;
    std::unique_ptr<VaultPageLayout> m_layout;
    VaultBrowsing m_browsing;
    std::optional<VaultStoreWatch> m_storeWatch;
    VaultPageView m_view;
    bool m_arranged = false;
    bool m_wide = false;

    QLineEdit *m_search;
    VaultSidebar *m_sidebar;
    ListPanel *m_list;
    VaultDetailPane *m_detailPane;
};
