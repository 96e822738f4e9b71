/*
 * Creates, edits, trashes, restores and deletes single items and creates folders, sending each
 * write to the server layer and showing its result in the loaded state. Creating and saving share
 * saveItem; the three changes of fate share sendToFate. Each write opens its ServerVaultWriteScope
 * before the first wait, because the scope remembers the session that publish() later checks.
 * toggleFavorite turns the usual order round: it shows the new flag first and takes it back when
 * the request fails.
 */
#include "features/server_vault/domain/server_vault_store.h"

#include "core/errors.h"
#include "features/server_vault/data/server_vault_writing.h"
#include "features/server_vault/domain/server_vault_write_scope.h"
#include "platform/clock/clock.h"

// The writes touch nothing of the store after their waits: the container may end meanwhile, and
// the store with it. What they publish goes to the notifier of the session they began in, and
// what they announce to the page (the item saved, the item shown gone) to the page of that
// session alone.

namespace {

// Puts the whole outcome of a save into one new state, so no listener sees the list row and the
// full item disagree. With `append` a row is added without looking for one of the same id;
// otherwise the matching row is replaced, and an unknown id adds none.
ServerVaultStateLoaded withSavedItem(const ServerVaultStateLoaded &state, const VaultItem &item, int pending,
                                     bool append)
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
    return state.withFullItem(item).copyWith({.shells = shells, .isSaving = false, .pendingWriteCount = pending});
}

} // namespace

QCoro::Task<VaultItem> ServerVaultStore::create(VaultItem item)
{
    QCoro::Task<VaultItem> saving = saveItem(std::move(item), true);
    co_return co_await saving;
}

QCoro::Task<> ServerVaultStore::save(VaultItem item)
{
    QCoro::Task<VaultItem> saving = saveItem(std::move(item), false);
    co_await saving;
}

// Returns the item as it now stands: for a creation the one the server layer answered with, for an
// edit the one passed in.
QCoro::Task<VaultItem> ServerVaultStore::saveItem(VaultItem item, bool create)
{
    ServerVaultWriteScope write(notifier(), m_container);
    const QPointer<ServerVaultStore> self(this);
    // Failing keeps the editor open with its message instead of pretending the item was saved.
    if (!write.loaded())
        throw CodedException(QStringLiteral("vault_not_loaded"));
    // Both ways out must clear this flag again: withSavedItem() does so on success, the failure
    // branch below on an exception.
    write.publish([](const ServerVaultStateLoaded &now) { return now.copyWith({.isSaving = true}); });
    std::optional<VaultItem> saved;
    int pending = 0;
    std::exception_ptr failure;
    try {
        if (create) {
            QCoro::Task<VaultItem> created = write.writing().createItem(item);
            saved = co_await created;
        } else {
            QCoro::Task<void> sent = write.writing().saveItem(item);
            co_await sent;
            // An edit's request answers with nothing, so the item that was sent counts as the
            // saved one.
            saved = item;
        }
        // Counted after the write, so that this write is included if it still waits for delivery.
        QCoro::Task<int> counted = write.pendingWrites();
        pending = co_await counted;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is kept until isSaving is cleared and then thrown on unchanged, so the caller
    // learns the real cause.
    if (failure) {
        write.publish([](const ServerVaultStateLoaded &now) { return now.copyWith({.isSaving = false}); });
        std::rethrow_exception(failure);
    }
    // The signal needs both a published state and a living store. The caller gets the item back in
    // either case.
    if (write.publish([&](const ServerVaultStateLoaded &now) { return withSavedItem(now, *saved, pending, create); })
        && self)
        Q_EMIT self->itemSaved(saved->id);
    co_return *saved;
}

QCoro::Task<> ServerVaultStore::toggleFavorite(QString id)
{
    ServerVaultWriteScope write(notifier(), m_container);
    const ServerVaultStateLoaded *found = write.loaded();
    // Only an item whose full form is in the state can be toggled, because the request below sends
    // the whole item.
    if (!found || !found->fullItems().contains(id))
        co_return;
    // A copy: the state found now is replaced by the first publish.
    const ServerVaultStateLoaded state = *found;
    const auto &shells = state.shells();
    const auto shell = std::find_if(shells.cbegin(), shells.cend(), [&](const auto &s) { return s.id == id; });
    if (shell == shells.cend())
        co_return;
    const bool flag = !shell->favorite;
    // Sets the flag on the list row and on the full item together, in the state found at that
    // moment. `write` and `id` are captured by reference, which holds because both live in the
    // coroutine's frame through the wait.
    const auto setFlag = [&write, &id](bool value) {
        write.publish([&](const ServerVaultStateLoaded &now) {
            return now.withItemsChanged(
                {id}, [&](const VaultItemShell &s) { return std::optional(s.copyWith({.favorite = value})); },
                [&](const VaultItem &i) { return std::optional(i.copyWith({.favorite = value})); });
        });
    };
    setFlag(flag);
    try {
        QCoro::Task<void> sent = write.writing().saveItem(state.fullItems().value(id).copyWith({.favorite = flag}));
        co_await sent;
    } catch (...) {
        // For an item that was no favorite, true was shown above and false is set again here. The
        // exception ends here; the caller sees only the flag going back.
        setFlag(!flag);
    }
}

QCoro::Task<> ServerVaultStore::moveToTrash(QString id)
{
    QCoro::Task<> sending = sendToFate(std::move(id), ItemFate::Trashed);
    co_await sending;
}

QCoro::Task<> ServerVaultStore::restore(QString id)
{
    QCoro::Task<> sending = sendToFate(std::move(id), ItemFate::Restored);
    co_await sending;
}

QCoro::Task<> ServerVaultStore::deleteForever(QString id)
{
    QCoro::Task<> sending = sendToFate(std::move(id), ItemFate::Removed);
    co_await sending;
}

// The counterpart of sendSelectedToFate for one item, which can also restore. It does not ask for
// a loaded state before sending.
QCoro::Task<> ServerVaultStore::sendToFate(QString id, ItemFate fate)
{
    ServerVaultWriteScope write(notifier(), m_container);
    const QPointer<ServerVaultStore> self(this);
    // Taken before the wait for the same reason as the scope: the store, and m_container with it,
    // may be gone afterwards.
    const QDateTime now = m_container->read(clockProvider).now();
    ServerVaultWriting &writing = write.writing();
    // Whatever is neither Trashed nor Restored falls through to the permanent deletion, so a new
    // fate needs its own branch here.
    QCoro::Task<void> sent = fate == ItemFate::Trashed    ? writing.softDeleteItem(id)
                             : fate == ItemFate::Restored ? writing.restoreItem(id)
                                                          : writing.permanentDeleteItem(id);
    co_await sent;
    if (write.publish(itemFateChange({id}, fate, now)) && self)
        Q_EMIT self->shownItemLeft(false);
}

QCoro::Task<VaultFolder> ServerVaultStore::createFolder(QString name)
{
    ServerVaultWriteScope write(notifier(), m_container);
    // Throws where renameFolder just returns, because the caller is owed a folder.
    if (!write.loaded())
        throw CodedException(QStringLiteral("vault_not_loaded"));
    QCoro::Task<VaultFolder> creating = write.writing().createFolder(name);
    const VaultFolder folder = co_await creating;
    // The folder is added as the server layer returned it, so the list holds the id that later
    // renames and deletions look for.
    write.publish([&](const ServerVaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        folders.append(folder);
        return now.copyWith({.folders = folders});
    });
    co_return folder;
}
