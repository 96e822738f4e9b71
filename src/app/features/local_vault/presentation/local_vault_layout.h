#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/presentation/vault_page.h"
#include "features/vault/presentation/vault_page_layout.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

#include <optional>

class QLabel;
class QStackedLayout;
class QStackedWidget;

// The vault page of the open local vault. From 800 px on it lays the sidebar, the list and the
// detail side by side; narrower windows get an app bar with the sidebar as a drawer beside the
// list, and an item's detail as a page of its own. Each change of layout builds the frame anew
// around the page's panes. Items open in the local item editor; presses restart the local
// vault's idle lock.
class LocalVaultLayout : public VaultPageLayout
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 800;
    static constexpr int kSidebarWidth = 220;
    static constexpr int kListWidth = 320;

    explicit LocalVaultLayout(ProviderContainer &container);

    int wideBreakpoint() const override { return kWideMinWidth; }
    VaultSidebar::Features sidebarFeatures() const override;
    ListPanel::Features listFeatures() const override;
    VaultDetailPanel::Features detailFeatures() const override;
    bool decryptsOnSelection() const override { return false; }
    QWidget *detailPlaceholder() override;
    void attach(VaultPage &page) override;
    void arrange(bool wide) override;
    void render(const VaultPageView &view) override;
    void openNarrowDetail(const QString &id) override;

private:
    QWidget *buildWide();
    QWidget *buildNarrow();
    void createFolder();
    void openEditor(const VaultItem &item);

    ProviderContainer &m_container;
    VaultPage *m_page = nullptr;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_layout;
    QLabel *m_selectItemHint = nullptr;

    // Narrow: the list, or the detail of the tapped item, which stays on show when it is gone.
    QPointer<QStackedWidget> m_pages;
    QPointer<QLabel> m_narrowTitle;
    QPointer<VaultDetailPanel> m_narrowDetail;
    std::optional<VaultItem> m_shown;
};

// The vault page as the local vault shows it.
VaultPage *localVaultPage(ProviderContainer &container, QWidget *parent = nullptr);

// How a hidden value is shown: one dot per UTF-16 unit, at least 6 and at most 20.
QString standaloneMaskedValue(const QString &value);
