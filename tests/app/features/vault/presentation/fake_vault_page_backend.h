#pragma once

#include "features/vault/domain/vault_state.h"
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
    QString failingId;

    VaultPageView view() const override { return v; }
    void publish()
    {
        refilter();
        Q_EMIT changed();
    }
    void load(QList<VaultItemShell> shells, QList<VaultFolder> folders = {}, bool decryptAll = true)
    {
        v.status = VaultPageView::Status::Loaded;
        v.shells = shells;
        v.folders = folders;
        if (decryptAll) {
            for (const VaultItemShell &s : shells)
                v.decryptedIds.insert(s.id);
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
        if (trashed)
            s.deletedDate = QDateTime::fromSecsSinceEpoch(0);
        return s;
    }

    // The list, the tags and the filters come from the vault state itself, made the way the vault
    // notifier makes it: every publish is a copy of the previous state.
    void refilter()
    {
        const VaultStateLoaded::Changes changes{
            .shells = v.shells,
            .folders = v.folders,
            .collections = v.collections,
            .searchQuery = v.searchQuery,
            .typeFilter = [t = v.typeFilter] { return t; },
            .selectedFolderId = [id = v.selectedFolderId] { return id; },
            .selectedCollectionId = [id = v.selectedCollectionId] { return id; },
            .selectedTags = v.selectedTags,
            .selectedItemId = [id = v.selectedItemId] { return id; },
            .pendingWriteCount = v.pendingWriteCount,
            .showTrash = v.showTrash,
            .bulkSelectedIds = v.bulkSelectedIds,
        };
        state = state.copyWith(changes);
        v.filteredShells = state.filteredShells();
        v.allTags = state.allTags();
    }
    VaultStateLoaded state{{}, {}, {}, false, 0, nullptr};

    void sync() override { calls << QStringLiteral("sync"); }
    void logout() override { calls << QStringLiteral("logout"); }
    void setSearchQuery(const QString &q) override
    {
        calls << QStringLiteral("search:") + q;
        v.searchQuery = q;
        publish();
    }
    void setTypeFilter(std::optional<CipherType> t) override
    {
        calls << QStringLiteral("type:%1").arg(t ? int(*t) : -1);
        v.typeFilter = t;
        v.selectedFolderId.reset();
        v.showTrash = false;
        publish();
    }
    void setFolderFilter(std::optional<QString> id) override
    {
        calls << QStringLiteral("folder:") + id.value_or(QStringLiteral("<none>"));
        v.selectedFolderId = id;
        publish();
    }
    void setCollectionFilter(std::optional<QString> id) override
    {
        calls << QStringLiteral("collection:") + id.value_or(QStringLiteral("<none>"));
        v.selectedCollectionId = id;
        publish();
    }
    void setTagFilter(QSet<QString> tags) override
    {
        QStringList sorted(tags.begin(), tags.end());
        sorted.sort();
        calls << QStringLiteral("tags:") + sorted.join(QLatin1Char(','));
        v.selectedTags = tags;
        publish();
    }
    void setShowTrash(bool show) override
    {
        calls << QStringLiteral("trash:%1").arg(show);
        v.showTrash = show;
        v.bulkSelectedIds.clear();
        publish();
    }
    void selectItem(const QString &id) override
    {
        calls << QStringLiteral("select:") + id;
        v.selectedItemId = id;
        publish();
    }
    void clearSelection() override
    {
        calls << QStringLiteral("clearSelection");
        if (!v.isLoaded())
            return;
        v.selectedItemId.reset();
        publish();
    }
    void toggleBulkSelection(const QString &id) override
    {
        calls << QStringLiteral("toggle:") + id;
        if (!v.bulkSelectedIds.removeOne(id))
            v.bulkSelectedIds.append(id);
        publish();
    }
    void clearBulkSelection() override
    {
        calls << QStringLiteral("clearBulk");
        v.bulkSelectedIds.clear();
        publish();
    }
    void selectAllVisible() override
    {
        calls << QStringLiteral("selectAll");
        v.bulkSelectedIds.clear();
        for (const VaultItemShell &s : v.filteredShells)
            v.bulkSelectedIds.append(s.id);
        publish();
    }
    QCoro::Task<> restoreCipher(QString id) override
    {
        calls << QStringLiteral("restore:") + id;
        if (id == failingId)
            throw StateError(QStringLiteral("restore failed"));
        co_return;
    }
    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        if (!v.decryptedIds.contains(id))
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
        calls << QStringLiteral("copy:") + text;
        clipboard = text;
        co_return;
    }
    QCoro::Task<> toggleFavorite(QString id) override
    {
        calls << QStringLiteral("favorite:") + id;
        co_return;
    }
    QCoro::Task<> softDeleteCipher(QString id) override
    {
        calls << QStringLiteral("softDelete:") + id;
        if (id == failingId)
            throw StateError(QStringLiteral("delete failed"));
        co_return;
    }
    QCoro::Task<> permanentDeleteCipher(QString id) override
    {
        calls << QStringLiteral("permanentDelete:") + id;
        co_return;
    }
    QCoro::Task<> bulkSoftDelete() override
    {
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
