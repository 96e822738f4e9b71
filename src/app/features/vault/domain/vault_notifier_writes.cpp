#include "features/vault/domain/vault_notifier.h"

#include "core/errors.h"
#include "features/vault/data/i_vault_repository.h"

namespace {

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

} // namespace

QCoro::Task<VaultItem> VaultNotifier::createCipher(VaultItem item)
{
    const auto state = loaded();
    if (!state)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    const quint64 generation = m_generation;
    setState(state->copyWith({.isSaving = true}));
    std::optional<VaultItem> created;
    int pending = 0;
    std::exception_ptr failure;
    try {
        created = co_await repository().createCipher(item);
        pending = co_await pendingWrites();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        update(generation, [](const VaultStateLoaded &now) { return now.copyWith({.isSaving = false}); });
        std::rethrow_exception(failure);
    }
    update(generation, [&](const VaultStateLoaded &now) { return withSavedItem(now, *created, pending, true); });
    co_return *created;
}

QCoro::Task<> VaultNotifier::saveCipher(VaultItem item)
{
    const auto state = loaded();
    // Failing keeps the editor open with its message instead of pretending the item was saved.
    if (!state)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    const quint64 generation = m_generation;
    setState(state->copyWith({.isSaving = true}));
    int pending = 0;
    std::exception_ptr failure;
    try {
        co_await repository().saveCipher(item);
        pending = co_await pendingWrites();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        update(generation, [](const VaultStateLoaded &now) { return now.copyWith({.isSaving = false}); });
        std::rethrow_exception(failure);
    }
    update(generation, [&](const VaultStateLoaded &now) { return withSavedItem(now, item, pending, false); });
}

QCoro::Task<> VaultNotifier::softDeleteCipher(QString id)
{
    const quint64 generation = m_generation;
    co_await repository().softDeleteCipher(id);
    const QDateTime now = QDateTime::currentDateTime();
    update(generation, [&](const VaultStateLoaded &state) {
        return state.withItemsChanged(
            {id}, [&](const VaultItemShell &s) { return std::optional(s.copyWith({.deletedDate = now})); },
            [&](const VaultItem &i) { return std::optional(i.copyWith({.deletedDate = now})); },
            {.selectedItemId = noSelection()});
    });
}

QCoro::Task<> VaultNotifier::restoreCipher(QString id)
{
    const quint64 generation = m_generation;
    co_await repository().restoreCipher(id);
    update(generation, [&](const VaultStateLoaded &state) {
        return state.withItemsChanged(
            {id}, [](const VaultItemShell &s) { return std::optional(s.copyWith({.deletedDate = std::nullopt})); },
            [](const VaultItem &i) { return std::optional(i.copyWith({.deletedDate = std::nullopt})); },
            {.selectedItemId = noSelection()});
    });
}

QCoro::Task<> VaultNotifier::permanentDeleteCipher(QString id)
{
    const quint64 generation = m_generation;
    co_await repository().permanentDeleteCipher(id);
    update(generation, [&](const VaultStateLoaded &state) {
        return state.withItemsChanged(
            {id}, [](const VaultItemShell &) { return std::optional<VaultItemShell>(); },
            [](const VaultItem &) { return std::optional<VaultItem>(); }, {.selectedItemId = noSelection()});
    });
}

QCoro::Task<> VaultNotifier::bulkSoftDelete()
{
    const auto state = loaded();
    if (!state || state->bulkSelectedIds().isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const QStringList ids = state->bulkSelectedIds();
    co_await repository().bulkSoftDelete(ids);
    const QDateTime now = QDateTime::currentDateTime();
    update(generation, [&](const VaultStateLoaded &current) {
        return current.withItemsChanged(
            QSet<QString>(ids.cbegin(), ids.cend()),
            [&](const VaultItemShell &s) { return std::optional(s.copyWith({.deletedDate = now})); },
            [&](const VaultItem &i) { return std::optional(i.copyWith({.deletedDate = now})); },
            {.selectedItemId = noSelection(), .bulkSelectedIds = QStringList()});
    });
}

QCoro::Task<> VaultNotifier::bulkPermanentDelete()
{
    const auto state = loaded();
    if (!state || state->bulkSelectedIds().isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const QStringList ids = state->bulkSelectedIds();
    co_await repository().bulkPermanentDelete(ids);
    update(generation, [&](const VaultStateLoaded &current) {
        return current.withItemsChanged(
            QSet<QString>(ids.cbegin(), ids.cend()),
            [](const VaultItemShell &) { return std::optional<VaultItemShell>(); },
            [](const VaultItem &) { return std::optional<VaultItem>(); },
            {.selectedItemId = noSelection(), .bulkSelectedIds = QStringList()});
    });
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
        if (now.selectedFolderId() == id)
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
        if (now.selectedCollectionId() == collectionId)
            changes.selectedCollectionId = noSelection();
        return now.copyWith(changes);
    });
}

QCoro::Task<> VaultNotifier::uploadAttachment(QString id, QString fileName, QByteArray bytes)
{
    co_await repository().uploadAttachment(id, bytes, fileName);
    co_await sync();
}

QCoro::Task<QByteArray> VaultNotifier::downloadAttachment(QString id, AttachmentItem attachment)
{
    co_return co_await repository().downloadAndDecryptAttachment(attachment, id);
}

QCoro::Task<> VaultNotifier::deleteAttachment(QString id, QString attachmentId)
{
    co_await repository().deleteAttachment(attachmentId, id);
    co_await sync();
}
