#include "features/vault/domain/vault_notifier.h"

#include "core/errors.h"
#include "features/vault/data/vault_repository.h"

namespace {

using StateChange = std::function<VaultStateLoaded(const VaultStateLoaded &)>;

auto noSelection()
{
    return [] { return std::optional<QString>(); };
}

VaultStateLoaded withSavedItem(const VaultStateLoaded &state, const VaultItem &item, int pending, bool append)
{
    QList<VaultItemShell> shells = state.shells();
    const VaultItemShell shell = VaultItemShell::fromItem(item);
    if (append) {
        shells.append(shell);
    } else {
        for (VaultItemShell &s : shells)
            if (s.id == item.id)
                s = shell;
    }
    const QString id = item.id;
    return state.withFullItem(item).copyWith({.shells = shells,
                                              .selectedItemId = [id] { return std::optional(id); },
                                              .isSaving = false,
                                              .pendingWriteCount = pending});
}

enum class Fate { Trashed, Restored, Removed };

// The shells and decrypted items of `ids` moved to the trash now, out of it, or removed; the
// selection is cleared, and with `clearBulk` the bulk selection too.
StateChange itemsChanged(const QStringList &ids, Fate fate, bool clearBulk)
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<QDateTime> deleted = fate == Fate::Trashed ? std::optional(now) : std::nullopt;
    return [ids, fate, deleted, clearBulk](const VaultStateLoaded &state) {
        VaultStateLoaded::Changes more{.selectedItemId = noSelection()};
        if (clearBulk)
            more.bulkSelectedIds = QStringList();
        return state.withItemsChanged(
            QSet<QString>(ids.cbegin(), ids.cend()),
            [&](const VaultItemShell &s) {
                return fate == Fate::Removed ? std::nullopt : std::optional(s.copyWith({.deletedDate = deleted}));
            },
            [&](const VaultItem &i) {
                return fate == Fate::Removed ? std::nullopt : std::optional(i.copyWith({.deletedDate = deleted}));
            },
            more);
    };
}

} // namespace

QCoro::Task<VaultItem> VaultNotifier::saveItem(VaultItem item, bool create)
{
    const auto state = loaded();
    // Failing keeps the editor open with its message instead of pretending the item was saved.
    if (!state)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    const quint64 generation = m_generation;
    setState(state->copyWith({.isSaving = true}));
    std::optional<VaultItem> saved;
    int pending = 0;
    std::exception_ptr failure;
    try {
        if (create) {
            QCoro::Task<VaultItem> created = repository().createCipher(item);
            saved = co_await created;
        } else {
            QCoro::Task<void> sent = repository().saveCipher(item);
            co_await sent;
            saved = item;
        }
        QCoro::Task<int> counted = pendingWrites();
        pending = co_await counted;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        update(generation, [](const VaultStateLoaded &now) { return now.copyWith({.isSaving = false}); });
        std::rethrow_exception(failure);
    }
    update(generation, [&](const VaultStateLoaded &now) { return withSavedItem(now, *saved, pending, create); });
    co_return *saved;
}

QCoro::Task<VaultItem> VaultNotifier::createCipher(VaultItem item)
{
    QCoro::Task<VaultItem> saved = saveItem(item, true);
    co_return co_await saved;
}

QCoro::Task<> VaultNotifier::saveCipher(VaultItem item)
{
    QCoro::Task<VaultItem> saved = saveItem(item, false);
    co_await saved;
}

QCoro::Task<> VaultNotifier::softDeleteCipher(QString id)
{
    const quint64 generation = m_generation;
    QCoro::Task<void> sent = repository().softDeleteCipher(id);
    co_await sent;
    update(generation, itemsChanged({id}, Fate::Trashed, false));
}

QCoro::Task<> VaultNotifier::restoreCipher(QString id)
{
    const quint64 generation = m_generation;
    QCoro::Task<void> sent = repository().restoreCipher(id);
    co_await sent;
    update(generation, itemsChanged({id}, Fate::Restored, false));
}

QCoro::Task<> VaultNotifier::permanentDeleteCipher(QString id)
{
    const quint64 generation = m_generation;
    QCoro::Task<void> sent = repository().permanentDeleteCipher(id);
    co_await sent;
    update(generation, itemsChanged({id}, Fate::Removed, false));
}

QCoro::Task<> VaultNotifier::bulkSoftDelete()
{
    const auto state = loaded();
    if (!state || state->selection().bulkSelectedIds.isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const QStringList ids = state->selection().bulkSelectedIds;
    QCoro::Task<void> sent = repository().bulkSoftDelete(ids);
    co_await sent;
    update(generation, itemsChanged(ids, Fate::Trashed, true));
}

QCoro::Task<> VaultNotifier::bulkPermanentDelete()
{
    const auto state = loaded();
    if (!state || state->selection().bulkSelectedIds.isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const QStringList ids = state->selection().bulkSelectedIds;
    QCoro::Task<void> sent = repository().bulkPermanentDelete(ids);
    co_await sent;
    update(generation, itemsChanged(ids, Fate::Removed, true));
}

QCoro::Task<> VaultNotifier::toggleFavorite(QString id)
{
    const auto state = loaded();
    if (!state || !state->fullItems().contains(id))
        co_return;
    const auto &shells = state->shells();
    const auto shell = std::find_if(shells.cbegin(), shells.cend(), [&](const auto &s) { return s.id == id; });
    if (shell == shells.cend())
        co_return;
    const bool flag = !shell->favorite;
    const quint64 generation = m_generation;
    const auto setFlag = [this, generation, id](bool value) {
        update(generation, [&](const VaultStateLoaded &now) {
            return now.withItemsChanged(
                {id}, [&](const VaultItemShell &s) { return std::optional(s.copyWith({.favorite = value})); },
                [&](const VaultItem &i) { return std::optional(i.copyWith({.favorite = value})); });
        });
    };
    setFlag(flag);
    try {
        co_await repository().saveCipher(state->fullItems().value(id).copyWith({.favorite = flag}));
    } catch (...) {
        setFlag(!flag);
    }
}

QCoro::Task<VaultFolder> VaultNotifier::createFolder(QString name)
{
    if (!loaded())
        throw CodedException(QStringLiteral("vault_not_loaded"));
    const quint64 generation = m_generation;
    const VaultFolder folder = co_await repository().createFolder(name);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        folders.append(folder);
        return now.copyWith({.folders = folders});
    });
    co_return folder;
}

QCoro::Task<> VaultNotifier::renameFolder(QString id, QString name)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().renameFolder(id, name);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        for (VaultFolder &f : folders)
            if (f.id == id)
                f = VaultFolder{id, name};
        return now.copyWith({.folders = folders});
    });
}

QCoro::Task<> VaultNotifier::deleteFolder(QString id)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().deleteFolder(id);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        folders.removeIf([&](const VaultFolder &f) { return f.id == id; });
        VaultStateLoaded::Changes changes{.folders = folders};
        if (now.filter().selectedFolderId == id)
            changes.selectedFolderId = noSelection();
        return now.copyWith(changes);
    });
}

QCoro::Task<> VaultNotifier::deleteCollection(QString organizationId, QString collectionId)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().deleteCollection(organizationId, collectionId);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultCollection> collections = now.collections();
        collections.removeIf([&](const VaultCollection &c) { return c.id == collectionId; });
        VaultStateLoaded::Changes changes{.collections = collections};
        if (now.filter().selectedCollectionId == collectionId)
            changes.selectedCollectionId = noSelection();
        return now.copyWith(changes);
    });
}

QCoro::Task<> VaultNotifier::uploadAttachment(QString id, QString fileName, QByteArray bytes)
{
    // Handed on, not copied: a large file is then held in clear once.
    QCoro::Task<void> uploading = repository().uploadAttachment(id, std::move(bytes), fileName);
    co_await std::move(uploading);
    co_await syncAfterWrite();
}

QCoro::Task<QByteArray> VaultNotifier::downloadAttachment(QString id, AttachmentItem attachment)
{
    co_return co_await repository().downloadAndDecryptAttachment(attachment, id);
}

QCoro::Task<> VaultNotifier::deleteAttachment(QString id, QString attachmentId)
{
    co_await repository().deleteAttachment(attachmentId, id);
    co_await syncAfterWrite();
}
