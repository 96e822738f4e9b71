/*
 * Puts a real vault page in a window and feeds it numbered logins whose icons come from a local
 * server. start() builds the chain in order: icon server, cache and container, page, then the
 * items. Item i gets the host that siteOf(i) names, and visibleSites() reads those hosts back from
 * the rows on screen, so a test can set them against the icons that were fetched.
 */
#pragma once

#include "core/widgets/localization_scope.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/favicon/presentation/favicon_images.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_panel.h"

#include "support/fake_vault_store.h"
#include "support/icon_server.h"

#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

// The vault page over a fake vault of many logins, each on a site of its own, with its icons
// from a local icon service: what the site-icon test and the scrolling benchmark share.
struct SiteIconList
{
    QTemporaryDir cacheRoot;
    IconServer icons;
    std::shared_ptr<FakeVaultStore> store = std::make_shared<FakeVaultStore>();
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container, so the page inside it is destroyed while the container it was
    // built on still exists.
    QWidget root;
    // Null until start() succeeds; list() and visibleSites() use it unchecked.
    VaultPage *page = nullptr;

    static QString siteOf(int i) { return QStringLiteral("site%1.example.com").arg(i); }

    bool start(int items, int delayMs)
    {
        icons.delayMs = delayMs;
        if (!icons.start())
            return false;
        auto cache = std::make_shared<FaviconCacheService>(cacheRoot.path());
        const QString url = icons.server.baseUrl();
        // The lambdas hold copies of the cache pointer and the address because they can run after
        // start() has returned.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            vaultStoreProvider.overrideWithValue(store), faviconImagesProvider.overrideWith([cache, url](Ref &) {
                return std::make_shared<FaviconImages>(cache, [url] { return readyTask<QString>(url); });
            })});
        new LocalizationScope(&root, QStringLiteral("en"));
        page = serverVaultPage(*container, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(page);
        root.resize(1200, 800);
        root.show();
        QList<VaultItemShell> shells;
        for (int i = 0; i < items; ++i) {
            // The number is padded to five digits, so names sort in numeric order: item 7 is
            // "Account 00007" and comes before "Account 00010".
            VaultItemShell s = FakeVaultStore::shell(QString::number(i),
                                                     QStringLiteral("Account %1").arg(i, 5, 10, QChar('0')));
            s.firstUri = QStringLiteral("https://") + siteOf(i) + QStringLiteral("/login");
            s.hasPassword = true;
            shells.append(s);
        }
        store->load(shells);
        return true;
    }

    QListView *list() const { return page->listPanel()->listView(); }
    FaviconImages &images() { return container->read(faviconImagesProvider); }

    // The sites of the rows in view now.
    QSet<QString> visibleSites() const
    {
        QSet<QString> sites;
        QListView *view = list();
        const QRect area = view->viewport()->rect();
        const QModelIndex first = view->indexAt(area.topLeft());
        // Nothing lies under the top left corner when the list is empty, and the answer is then an
        // empty set.
        if (!first.isValid())
            return sites;
        const ItemListModel *model = page->listPanel()->model();
        for (int row = first.row(); row < model->rowCount(); ++row) {
            // A row counts as soon as its top edge is inside the area, so one cut off at the
            // bottom is included. With a viewport 600 pixels high, bottom() is 599: a row starting
            // at 599 counts, and one starting at 600 ends the walk.
            if (view->visualRect(model->index(row)).top() > area.bottom())
                break;
            const ListEntry &e = model->entry(row);
            // Entries without an item or without an address add no site.
            if (e.shell && e.shell->firstUri)
                sites.insert(QUrl(*e.shell->firstUri).host());
        }
        return sites;
    }
};
