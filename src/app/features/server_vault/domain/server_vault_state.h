#pragma once

#include "features/profiles/domain/vault_profile.h"
#include "features/vault/domain/vault_search.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/domain/refused_write.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_shell_counts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The server-mode vault as the screens see it. Immutable: every change makes a new object with
// copyWith. Two parts make it: the contents (shared by every state until what the vault holds
// changes), with the status of the sync and the writes, and the search over the contents
// (VaultSearch), which works out the views that depend on the shells (counts, tags, the texts a
// search compares) once per state, when first read, and is shared by plain copies. The page's
// filter and selection are the page's (VaultBrowsing): the state lists what a filter lets
// through (searchFor), and keeps the last list asked for with its copies.
class ServerVaultStateLoaded
{
public:
    ServerVaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders, QList<VaultCollection> collections,
                           bool isOffline, int pendingWriteCount, ActiveVaultProfile activeProfile);

    // A field left out keeps its value. isOffline cannot change.
    struct Changes
    {
        std::optional<QList<VaultItemShell>> shells;
        std::optional<VaultItemMap> fullItems;
        std::optional<double> decryptProgress;
        std::optional<QList<VaultFolder>> folders;
        std::optional<QList<VaultCollection>> collections;
        std::optional<bool> isSaving;
        std::optional<int> pendingWriteCount;
        std::optional<QList<RefusedWrite>> refusedWrites;
        std::function<ActiveVaultProfile()> activeProfile;
    };
    ServerVaultStateLoaded copyWith(const Changes &changes) const;

    // The search over these contents with this filter: the one asked for last when the filter is
    // the same (shared by the plain copies of the state), else a new one, kept as the last.
    std::shared_ptr<const VaultSearch> searchFor(const VaultFilter &filter) const;
    // The filter of the last list asked for of this state or the states it was made from: a
    // sync's new state lists it ahead.
    const VaultFilter &listedFilter() const { return m_listed->recent[0].filter; }

    // The same state with one decrypted item added (or replaced under its id).
    ServerVaultStateLoaded withFullItem(const VaultItem &item) const;
    // The same with several, in order; the search texts of the new items are made at once, so
    // that the first search after the background decryption finds them ready.
    ServerVaultStateLoaded withFullItems(const QList<VaultItem> &items) const;
    // The same, sharing the items given rather than copying them.
    ServerVaultStateLoaded withFullItems(const QList<std::shared_ptr<const VaultItem>> &items) const;

    // Decrypted items made ready away from the UI thread: prepareFullItems (UI thread) freezes
    // what adding them reads, run goes on any thread, and withPreparedItems (UI thread) swaps
    // them in, or gives none when the shells or the decrypted items changed meanwhile.
    using PreparedItems = VaultSearch::PreparedItems;
    // With `listedOnly`, the items of revisions this state does not list are left out.
    PreparedItems prepareFullItems(QList<std::shared_ptr<const VaultItem>> items, bool listedOnly = false) const;
    std::optional<ServerVaultStateLoaded> withPreparedItems(const PreparedItems &prepared) const;
    // True when the decrypted items' search texts are made for this state's items: a search
    // then only compares.
    bool itemTextsReady() const { return m_search->itemTextsReady(); }
    // The same state with every shell and decrypted item of these ids rewritten (or removed when
    // the function gives none).
    ServerVaultStateLoaded withItemsChanged(
        const QSet<QString> &ids, const std::function<std::optional<VaultItemShell>(const VaultItemShell &)> &shell,
        const std::function<std::optional<VaultItem>(const VaultItem &)> &item, Changes more = {}) const;

    // A search worked out away from the UI thread: searchJob (UI thread) freezes what the filter
    // reads, run goes on any thread and gives up once `cancelled` is set, and withSearchResult
    // (UI thread) gives the state with the list found as the last one asked for, or none when the
    // vault changed meanwhile, so that the list would not be that state's.
    using SearchJob = VaultSearch::SearchJob;
    SearchJob searchJob(const VaultFilter &filter) const;
    std::optional<ServerVaultStateLoaded> withSearchResult(const VaultFilter &filter, const SearchJob &job) const;

    const VaultContents &contents() const { return *m_contents; }
    // Short for the contents' fields, which most readers want.
    const QList<VaultItemShell> &shells() const { return m_contents->shells; }
    const VaultItemMap &fullItems() const { return m_contents->fullItems; }
    const QList<VaultFolder> &folders() const { return m_contents->folders; }
    const QList<VaultCollection> &collections() const { return m_contents->collections; }
    double decryptProgress() const { return m_decryptProgress; }
    bool isSaving() const { return m_isSaving; }
    bool isOffline() const { return m_isOffline; }
    // Why the server could not be reached, when the state is the offline copy.
    const std::exception_ptr &offlineReason() const { return m_offlineReason; }
    ServerVaultStateLoaded withOfflineReason(std::exception_ptr reason) const
    {
        ServerVaultStateLoaded copy = *this;
        copy.m_offlineReason = std::move(reason);
        return copy;
    }
    // Codes of what the user should hear of the sync that made this state (catalogue texts).
    const QStringList &syncNotices() const { return m_syncNotices; }
    ServerVaultStateLoaded withSyncNotices(QStringList notices) const
    {
        ServerVaultStateLoaded copy = *this;
        copy.m_syncNotices = std::move(notices);
        return copy;
    }
    // The failure of the last sync when it could not replace this state; none after a sync that did.
    const std::exception_ptr &syncFailure() const { return m_syncFailure; }
    ServerVaultStateLoaded withSyncFailure(std::exception_ptr failure) const
    {
        ServerVaultStateLoaded copy = *this;
        copy.m_syncFailure = std::move(failure);
        return copy;
    }
    int pendingWriteCount() const { return m_pendingWriteCount; }
    // Offline changes the server refused, waiting for the user's decision.
    const QList<RefusedWrite> &refusedWrites() const { return m_refusedWrites; }
    const ActiveVaultProfile &activeProfile() const { return m_activeProfile; }

    const VaultShellList &activeShells() const { return m_search->activeShells(); }
    const VaultShellList &trashedShells() const { return m_search->trashedShells(); }
    // Works out the views a screen reads first (the list of this filter, the counts, the tags),
    // so that a state made on a worker reaches the UI thread with them done.
    void prepareViews(const VaultFilter &filter) const;
    // True when a shell of this id has this revision: an item decrypted for another one is not
    // this state's.
    bool listsRevision(const QString &id, const QDateTime &revisionDate) const
    {
        return m_search->listsRevision(id, revisionDate);
    }
    const QStringList &allTags() const { return m_search->allTags(); }

    QList<VaultItem> items() const; // in the order they were added
    const QStringList &fullItemOrder() const { return m_search->fullItemOrder(); }
    // True when a shell of this id is listed, in whatever revision.
    bool listsItem(const QString &id) const;
    int countByType(CipherType type) const;
    // Shared by every state with the same shell list.
    std::shared_ptr<const VaultShellCounts> shellCounts() const { return m_search->shellCounts(); }

private:
    // The last lists asked for (searchFor), newest first, shared by plain copies: while the list
    // of the page's next query is published ahead of it, the page still asks for the one it shows.
    struct ListedSearch
    {
        VaultFilter filter;
        std::shared_ptr<const VaultSearch> search; // none until asked for
    };
    struct Listed
    {
        std::array<ListedSearch, 2> recent;
    };

    std::shared_ptr<const VaultContents> m_contents;
    double m_decryptProgress = 0;
    bool m_isSaving = false;
    bool m_isOffline = false;
    std::exception_ptr m_offlineReason;
    QStringList m_syncNotices;
    std::exception_ptr m_syncFailure;
    int m_pendingWriteCount = 0;
    QList<RefusedWrite> m_refusedWrites;
    ActiveVaultProfile m_activeProfile;

    // Shared by plain copies (same fields); a copyWith that changes what it reads makes the
    // next one, which shares the caches of this one.
    std::shared_ptr<const VaultSearch> m_search;
    std::shared_ptr<Listed> m_listed = std::make_shared<Listed>();
};

struct ServerVaultStateInitial
{
};
struct ServerVaultStateLoading
{
};
struct ServerVaultStateError
{
    QString message;            // the failure's log text
    std::exception_ptr failure; // what the page turns into a sentence
};

using ServerVaultState =
    std::variant<ServerVaultStateInitial, ServerVaultStateLoading, ServerVaultStateLoaded, ServerVaultStateError>;

inline const ServerVaultStateLoaded *loadedState(const ServerVaultState &state)
{
    return std::get_if<ServerVaultStateLoaded>(&state);
}

// A change the server vault's writes make to the loaded state of the session they began in.
using ServerVaultChange = std::function<ServerVaultStateLoaded(const ServerVaultStateLoaded &)>;
