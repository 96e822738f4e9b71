/*
 * Answers the vault store's calls by handing them to the store behind or, when there is none, from
 * `items`, `folderList` and `v`. Item writes are noted in their lists first, so a test sees the
 * call even when it then fails. The view and the items are kept apart: load() fills `v`, while
 * create() and save() change `items`. m_state is the searchable copy of the view's contents, so
 * after a direct change to `v`, publish() has to run before listing() searches with another
 * filter.
 */
#include "support/fake_vault_store.h"

#include "core/errors.h"

FakeVaultStore::FakeVaultStore(std::shared_ptr<VaultStore> behind) : m_behind(std::move(behind))
{
    // Each signal of the real store is emitted again as this store's own, so code connected here
    // needs no knowledge of the store behind. The session state is also copied once at the end,
    // because sessionChanged tells only of later changes.
    if (m_behind) {
        connect(m_behind.get(), &VaultStore::changed, this, &VaultStore::changed);
        connect(m_behind.get(), &VaultSession::sessionEnded, this, &VaultSession::sessionEnded);
        connect(m_behind.get(), &VaultStore::contentsChanged, this, &VaultStore::contentsChanged);
        connect(m_behind.get(), &VaultStore::itemSaved, this, &VaultStore::itemSaved);
        connect(m_behind.get(), &VaultStore::shownItemLeft, this, &VaultStore::shownItemLeft);
        connect(m_behind.get(), &VaultSession::sessionChanged, this,
                [this] { setSessionState(m_behind->sessionState()); });
        setSessionState(m_behind->sessionState());
        return;
    }
    setSessionState(State::Open);
}

VaultBrowsing::Features FakeVaultStore::browsingFeatures() const
{
    return m_behind ? m_behind->browsingFeatures() : VaultBrowsing::Features{true, true, true, true};
}

VaultPageView FakeVaultStore::listing(const VaultFilter &filter) const
{
    if (m_behind)
        return m_behind->listing(filter);
    // Works on a copy, so a search with another filter leaves `v` as it was. When the filter
    // equals v.filter, the list made by the last refilter() is reused without a search.
    VaultPageView view = v;
    if (view.isLoaded() && filter != v.filter)
        view.filteredShells = m_state.searchFor(filter)->filteredShells();
    return view;
}

void FakeVaultStore::showItem(std::optional<QString> id)
{
    if (m_behind) {
        m_behind->showItem(std::move(id));
        return;
    }
    calls << QStringLiteral("select:") + id.value_or(QStringLiteral("<none>"));
}

QCoro::Task<VaultStore::DecryptedItems> FakeVaultStore::decryptAll(Progress progress)
{
    if (m_behind)
        co_return co_await m_behind->decryptAll(std::move(progress));
    if (!loaded)
        throw StateError(QStringLiteral("Vault not unlocked"));
    // Nothing has to be decrypted, so progress is reported once, as already finished: with three
    // items it gets (3, 3), with none (0, 0).
    if (progress)
        progress(int(items.size()), int(items.size()));
    co_return DecryptedItems{items, {}};
}

std::optional<VaultItem> FakeVaultStore::decryptedItem(const QString &id) const
{
    if (m_behind)
        return m_behind->decryptedItem(id);
    for (const VaultItem &item : items) {
        if (item.id == id)
            return item;
    }
    // markDecrypted() keeps an item that holds only its id, so the answer is built from the
    // shell's fields instead. An id that is not decrypted, or has no shell, gives nullopt.
    const VaultItemShell *s = v.isDecrypted(id) ? v.shell(id) : nullptr;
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

QCoro::Task<std::optional<VaultItem>> FakeVaultStore::ensureDecrypted(QString id)
{
    if (m_behind)
        co_return co_await m_behind->ensureDecrypted(std::move(id));
    co_return decryptedItem(id);
}

QCoro::Task<> FakeVaultStore::toggleFavorite(QString id)
{
    // Noted before the id is moved into one of the calls below.
    favoriteToggled.append(id);
    if (m_behind)
        co_await m_behind->toggleFavorite(std::move(id));
    else
        co_await VaultStore::toggleFavorite(std::move(id));
}

QCoro::Task<VaultItem> FakeVaultStore::create(VaultItem item)
{
    // Keeps the item as it was given, before an id is set below. A set onStore comes before the
    // store behind as well, so the item then reaches neither that store nor `items`.
    stored.append(item);
    if (onStore) {
        co_await onStore(item);
        co_return item;
    }
    if (m_behind)
        co_return co_await m_behind->create(std::move(item));
    if (!loaded)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    // Replaces the id the caller gave with one made from the list's length: with two items held,
    // the new one is "fake-3". The append comes before changed(), so listeners already find the
    // item.
    item.id = QStringLiteral("fake-%1").arg(items.size() + 1);
    items.append(item);
    Q_EMIT changed();
    co_return item;
}

QCoro::Task<> FakeVaultStore::save(VaultItem item)
{
    stored.append(item);
    if (onStore) {
        co_await onStore(item);
        co_return;
    }
    if (m_behind) {
        co_await m_behind->save(std::move(item));
        co_return;
    }
    if (!loaded)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    // Replaces the item with the same id. An unknown id adds nothing, though the item is still in
    // `stored` and changed() is still emitted.
    for (VaultItem &held : items) {
        if (held.id == item.id)
            held = item;
    }
    Q_EMIT changed();
}

QCoro::Task<> FakeVaultStore::moveToTrash(QString id)
{
    trashed.append(id);
    // Throws after the id is noted and before the store behind is called, so a failing id never
    // reaches the real vault.
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->moveToTrash(std::move(id));
}

QCoro::Task<> FakeVaultStore::restore(QString id)
{
    restored.append(id);
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->restore(std::move(id));
}

QCoro::Task<> FakeVaultStore::deleteForever(QString id)
{
    deletedForever.append(id);
    failIfFailing(id);
    if (m_behind)
        co_await m_behind->deleteForever(std::move(id));
}

QCoro::Task<VaultFolder> FakeVaultStore::createFolder(QString name)
{
    if (m_behind)
        co_return co_await m_behind->createFolder(std::move(name));
    VaultFolder folder;
    // Numbered from one by the list's length: the first folder made in an empty list is
    // "folder-1".
    folder.id = QStringLiteral("folder-%1").arg(folderList.size() + 1);
    folder.name = name;
    folderList.append(folder);
    Q_EMIT changed();
    co_return folder;
}

QCoro::Task<> FakeVaultStore::complete()
{
    if (m_behind)
        co_await m_behind->complete();
}

QCoro::Task<> FakeVaultStore::refresh()
{
    ++refreshes;
    if (m_behind)
        co_await m_behind->refresh();
}

std::optional<VaultStatisticsJob> FakeVaultStore::watchStatistics(Ref &ref) const
{
    return m_behind ? m_behind->watchStatistics(ref) : std::nullopt;
}

void FakeVaultStore::failIfFailing(const QString &id) const
{
    // An empty failingId means that nothing fails, even for an empty id.
    if (!failingId.isEmpty() && id == failingId)
        throw CodedException(failingCode);
}

ServerVaultActions *FakeVaultStore::serverActions()
{
    if (m_behind)
        return m_behind->serverActions();
    return withServerActions ? this : nullptr;
}

void FakeVaultStore::load(QList<VaultItemShell> shells, QList<VaultFolder> folders, bool decryptAll)
{
    v.status = VaultPageView::Status::Loaded;
    v.contents.shells = shells;
    v.contents.folders = folders;
    // Marks are only added here: ids marked by an earlier load stay marked, even when decryptAll
    // is false.
    if (decryptAll) {
        for (const VaultItemShell &s : shells)
            markDecrypted(s.id);
    }
    publish();
}

void FakeVaultStore::markDecrypted(const QString &id)
{
    VaultItem item;
    item.id = id;
    v.contents.fullItems.insert(id, item);
}

void FakeVaultStore::publish()
{
    refilter();
    Q_EMIT changed();
}

void FakeVaultStore::lock()
{
    // A set onLock replaces endSession() entirely, so the session stays open unless the hook ends
    // it.
    if (m_behind)
        m_behind->lock();
    else if (onLock)
        onLock();
    else
        endSession();
}

void FakeVaultStore::noteActivity()
{
    if (m_behind)
        m_behind->noteActivity();
    else
        VaultStore::noteActivity();
}

void FakeVaultStore::endSession()
{
    // The state and all contents are reset before the two signals, so that a listener reading the
    // store from its handler finds it locked and empty.
    setSessionState(State::Locked);
    loaded = false;
    items.clear();
    folderList.clear();
    v = VaultPageView();
    v.status = VaultPageView::Status::Initial;
    Q_EMIT sessionEnded();
    Q_EMIT changed();
}

VaultItemShell FakeVaultStore::shell(const QString &id, const QString &name, std::optional<QString> folder,
                                     CipherType type, bool trashed)
{
    VaultItemShell s;
    s.id = id;
    s.name = name;
    s.folderId = folder;
    s.type = type;
    // A fixed date is enough to mark the shell as deleted, and it keeps the value the same in
    // every run.
    if (trashed)
        s.deletedDate = QDateTime::fromSecsSinceEpoch(0);
    return s;
}

void FakeVaultStore::refilter()
{
    const ServerVaultStateLoaded::Changes changes{
        .shells = v.contents.shells,
        .folders = v.contents.folders,
        .collections = v.contents.collections,
        .pendingWriteCount = v.pendingWriteCount,
    };
    // The state has to take the new contents before the search and the tags below, which both read
    // from it.
    m_state = m_state.copyWith(changes);
    v.filteredShells = m_state.searchFor(v.filter)->filteredShells();
    v.allTags = m_state.allTags();
}

QCoro::Task<> FakeVaultStore::sync()
{
    // Like the other server actions below, it only notes the call and finishes at once. The
    // co_return makes the function a coroutine, which gives the caller its task.
    calls << QStringLiteral("sync");
    co_return;
}

QCoro::Task<> FakeVaultStore::logout()
{
    calls << QStringLiteral("logout");
    co_return;
}

QCoro::Task<> FakeVaultStore::bulkSoftDelete(QStringList)
{
    // The ids are left out of the note, so a test can tell that the call came but not for which
    // items.
    calls << QStringLiteral("bulkSoftDelete");
    co_return;
}

QCoro::Task<> FakeVaultStore::bulkPermanentDelete(QStringList)
{
    calls << QStringLiteral("bulkPermanentDelete");
    co_return;
}

QCoro::Task<> FakeVaultStore::renameFolder(QString id, QString name)
{
    // Both values are filled in by one arg() call, so an id that itself contains "%2" is not
    // changed by the name.
    calls << QStringLiteral("rename:%1:%2").arg(id, name);
    co_return;
}

QCoro::Task<> FakeVaultStore::deleteFolder(QString id)
{
    calls << QStringLiteral("deleteFolder:") + id;
    co_return;
}

QCoro::Task<> FakeVaultStore::deleteCollection(QString organizationId, QString id)
{
    calls << QStringLiteral("deleteCollection:%1:%2").arg(organizationId, id);
    co_return;
}

QCoro::Task<> FakeVaultStore::keepRefusedAsNew(qint64 id)
{
    calls << QStringLiteral("keepRefused:%1").arg(id);
    co_return;
}

QCoro::Task<> FakeVaultStore::discardRefused(qint64 id)
{
    calls << QStringLiteral("discardRefused:%1").arg(id);
    co_return;
}

QCoro::Task<> FakeVaultStore::uploadAttachment(QString itemId, QString fileName, QByteArray)
{
    calls << QStringLiteral("upload:%1:%2").arg(itemId, fileName);
    co_return;
}

QCoro::Task<QByteArray> FakeVaultStore::downloadAttachment(QString itemId, AttachmentItem attachment)
{
    calls << QStringLiteral("download:%1:%2").arg(itemId, attachment.id);
    // The download succeeds with empty bytes, whichever attachment is asked for.
    co_return QByteArray();
}

QCoro::Task<> FakeVaultStore::deleteAttachment(QString itemId, QString attachmentId)
{
    calls << QStringLiteral("deleteAttachment:%1:%2").arg(itemId, attachmentId);
    co_return;
}
