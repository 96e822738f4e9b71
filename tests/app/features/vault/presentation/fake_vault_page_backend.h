/*
 * Holds one page view that a test or the page's own calls change, and derives the visible list
 * from it. The filter and selection calls append a line to a shared call log, edit the view and
 * publish; publishing refilters first and then emits the change signal. The asynchronous actions
 * stop at the log, apart from the copy, which also keeps its text. A test that edits the view
 * directly has to publish itself before the filtered list and tags follow.
 */
#pragma once

#include "features/server_vault/domain/vault_state.h"
#include "features/vault/presentation/vault_page_backend.h"

#include <algorithm>

// An in-memory vault for the page's tests: filters through the vault state, and records every
// call.
class FakeVaultPageBackend : public VaultPageBackend
{
public:
    VaultPageView v;
    QHash<QString, VaultItem> items; // decrypted items; a decrypted id without one reads as its shell
    QStringList calls;
    QString clipboard;
    bool failRestoreOf = false;

    VaultPageView view() const override { return v; }
    // The id reads as decrypted; decryptedItem then gives its entry in `items`, else its shell.
    void markDecrypted(const QString &id)
    {
        // An item with nothing but its id is enough here, since the entry only marks the id.
        // Nothing is emitted, so a page already showing needs a publish afterwards.
        VaultItem item;
        item.id = id;
        v.contents.fullItems.insert(id, item);
    }
    void publish()
    {
        // Refilter before the signal: a listener that reads view() in its slot would otherwise get
        // the previous list and tags.
        refilter();
        Q_EMIT changed();
    }
    void load(QList<VaultItemShell> shells, QList<VaultFolder> folders = {}, bool decryptAll = true)
    {
        // Filters, selection and earlier decrypted marks survive a second load; only the status,
        // shells and folders are replaced.
        v.status = VaultPageView::Status::Loaded;
        v.contents.shells = shells;
        v.contents.folders = folders;
        if (decryptAll) {
            for (const VaultItemShell &s : shells)
                markDecrypted(s.id);
        }
        publish();
    }
    static VaultItemShell shell(const QString &id, const QString &name, std::optional<QString> folder = {},
                                CipherType type = CipherType::Login, bool trashed = false)
    {
        VaultItemShell s;
        s.id = id;
        s.name = name;
        s.folderId = folder;
        s.type = type;
        // The set date is what marks the shell as trashed; a fixed one keeps the result
        // independent of the clock.
        if (trashed)
            s.deletedDate = QDateTime::fromSecsSinceEpoch(0);
        return s;
    }

    // The list, the tags and the filters come from the vault state itself, made the way the vault
    // notifier makes it: every publish is a copy of the previous state.
    void refilter()
    {
        // The filter and selected id lambdas capture copies and may return an empty optional,
        // which is how a cleared filter is handed on.
        const VaultStateLoaded::Changes changes{
            .shells = v.contents.shells,
            .folders = v.contents.folders,
            .collections = v.contents.collections,
            .searchQuery = v.filter.searchQuery,
            .typeFilter = [t = v.filter.typeFilter] { return t; },
            .selectedFolderId = [id = v.filter.selectedFolderId] { return id; },
            .selectedCollectionId = [id = v.filter.selectedCollectionId] { return id; },
            .selectedTags = v.filter.selectedTags,
            .selectedItemId = [id = v.selection.selectedItemId] { return id; },
            .pendingWriteCount = v.pendingWriteCount,
            .showTrash = v.filter.showTrash,
            .bulkSelectedIds = v.selection.bulkSelectedIds,
        };
        state = state.copyWith(changes);
        v.filteredShells = state.filteredShells();
        v.allTags = state.allTags();
    }
    // Kept between publishes because each refilter copies from it; the view stays the source of
    // the inputs.
    VaultStateLoaded state{{}, {}, {}, false, 0, nullptr};

    void sync() override { calls << QStringLiteral("sync"); }
    void logout() override { calls << QStringLiteral("logout"); }
    void setSearchQuery(const QString &q) override
    {
        calls << QStringLiteral("search:") + q;
        v.filter.searchQuery = q;
        publish();
    }
    void setTypeFilter(std::optional<CipherType> t) override
    {
        // No type is logged as "type:-1".
        calls << QStringLiteral("type:%1").arg(t ? int(*t) : -1);
        v.filter.typeFilter = t;
        // Picking a type leaves the folder and the trash, while search text, collection and tags
        // stay in force.
        v.filter.selectedFolderId.reset();
        v.filter.showTrash = false;
        publish();
    }
    void setFolderFilter(std::optional<QString> id) override
    {
        calls << QStringLiteral("folder:") + id.value_or(QStringLiteral("<none>"));
        v.filter.selectedFolderId = id;
        publish();
    }
    void setCollectionFilter(std::optional<QString> id) override
    {
        calls << QStringLiteral("collection:") + id.value_or(QStringLiteral("<none>"));
        v.filter.selectedCollectionId = id;
        publish();
    }
    void setTagFilter(QSet<QString> tags) override
    {
        // A QSet has no fixed order, so the tags are sorted for the log: b and a give "tags:a,b".
        QStringList sorted(tags.begin(), tags.end());
        sorted.sort();
        calls << QStringLiteral("tags:") + sorted.join(QLatin1Char(','));
        v.filter.selectedTags = tags;
        publish();
    }
    void setShowTrash(bool show) override
    {
        calls << QStringLiteral("trash:%1").arg(show);
        v.filter.showTrash = show;
        // Picks made in one list must not carry over to the other when the trash is switched.
        v.selection.bulkSelectedIds.clear();
        publish();
    }
    void selectItem(const QString &id) override
    {
        calls << QStringLiteral("select:") + id;
        v.selection.selectedItemId = id;
        publish();
    }
    void clearSelection() override
    {
        calls << QStringLiteral("clearSelection");
        // The call is logged even before the vault is loaded, but then nothing changes and no
        // signal goes out.
        if (!v.isLoaded())
            return;
        v.selection.selectedItemId.reset();
        publish();
    }
    void toggleBulkSelection(const QString &id) override
    {
        calls << QStringLiteral("toggle:") + id;
        // removeOne tells whether the id was there, so toggling a, b, a leaves just b, and ids
        // stay in the order they were picked.
        if (!v.selection.bulkSelectedIds.removeOne(id))
            v.selection.bulkSelectedIds.append(id);
        publish();
    }
    void clearBulkSelection() override
    {
        calls << QStringLiteral("clearBulk");
        v.selection.bulkSelectedIds.clear();
        publish();
    }
    void selectAllVisible() override
    {
        calls << QStringLiteral("selectAll");
        // Replaces the selection with the rows of the last publish, so picks hidden by the current
        // filter are dropped.
        v.selection.bulkSelectedIds.clear();
        for (const VaultItemShell &s : v.filteredShells)
            v.selection.bulkSelectedIds.append(s.id);
        publish();
    }
    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        // The decrypted mark is checked first: an entry in the item table alone still gives
        // nullopt.
        if (!v.isDecrypted(id))
            return std::nullopt;
        if (items.contains(id))
            return items.value(id);
        const VaultItemShell *s = v.shell(id);
        if (!s)
            return std::nullopt;
        VaultItem item;
        item.id = s->id;
        item.name = s->name;
        item.type = s->type;
        item.folderId = s->folderId;
        item.deletedDate = s->deletedDate;
        return item;
    }
    QCoro::Task<> copyToClipboard(QString text) override
    {
        // There is no suspension point, so log and clipboard are set by the time the call returns,
        // awaited or not.
        calls << QStringLiteral("copy:") + text;
        clipboard = text;
        co_return;
    }
    QCoro::Task<> bulkSoftDelete() override
    {
        // Shells and bulk selection stay as they are and no change is signalled; a test wanting
        // the outcome has to load or edit the view.
        calls << QStringLiteral("bulkSoftDelete");
        co_return;
    }
    QCoro::Task<> bulkPermanentDelete() override
    {
        calls << QStringLiteral("bulkPermanentDelete");
        co_return;
    }
    QCoro::Task<> renameFolder(QString id, QString name) override
    {
        calls << QStringLiteral("rename:%1:%2").arg(id, name);
        co_return;
    }
    QCoro::Task<> deleteFolder(QString id) override
    {
        calls << QStringLiteral("deleteFolder:") + id;
        co_return;
    }
    QCoro::Task<> deleteCollection(QString org, QString id) override
    {
        calls << QStringLiteral("deleteCollection:%1:%2").arg(org, id);
        co_return;
    }
};
