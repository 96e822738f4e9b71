#pragma once

#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_page_view.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a vault offers the page's browsing: its state as the page sees it, and its filter and
// selection changed. A change does nothing unless the vault is loaded.
class BrowsableVault
{
public:
    virtual ~BrowsableVault() = default;

    // Which of the filters and selections the vault has beyond search, type and folder.
    struct Features
    {
        bool trash = false;
        bool collections = false;
        bool tags = false;
        bool bulkSelection = false;
    };
    virtual Features browsingFeatures() const = 0;

    virtual VaultPageView pageView() const = 0;
    // A typed query: the list follows it, with no item selected, once the vault searched (a
    // large vault on a worker, a vault read in pages after reading the rest). A later query
    // replaces one still searched for.
    virtual void search(const QString &query) = 0;
    // A choice of the sidebar: the list then shows what the filter lets through, with no item
    // selected. A query still searched for settles with the new choice, unless the choice
    // enters or leaves the trash, which starts without a search.
    virtual void applyFilter(const VaultFilter &filter) = 0;
    // The item shown in the detail pane, decrypted when it was not yet.
    virtual void select(std::optional<QString> id) = 0;
    // The items ticked for a bulk action, in the order they were ticked.
    virtual void selectTogether(QStringList /*ids*/) {}
};
