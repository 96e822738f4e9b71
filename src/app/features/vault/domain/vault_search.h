#pragma once

#include "features/profiles/domain/vault_profile.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_shell_counts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// How a vault lists and searches its items. The two vaults differ in every rule on purpose, each
// following its own vault's definition, which the users of each know: the server vault's list
// and search are those of its vault state (sorted by name, a query over the whole vault, before
// decryption by name and first URI), and the local vault's those of its own state (stored order,
// a query within the type and folder chosen, over every text of its items, which are all at
// hand). They stay two sets of rules, not one merged search. The defaults are the server vault's.
struct VaultSearchRules
{
    // Listed by lower-cased name; otherwise in the order the contents hold them.
    bool byName = true;
    // A query searches within the type and folder chosen; otherwise the whole vault.
    bool queryWithinFilter = false;
    // A folder id listed twice names its first folder; otherwise its last.
    bool firstFolderName = false;
    // Every listed item is at hand, decrypted: a search compares one text made from all of the
    // item (searchTextOf) and nothing of the shell alone. Such a vault lists in stored order.
    bool itemsAtHand = false;
    // The username and URIs of any item with login details are searched; otherwise a login's.
    bool loginDetailsOfAnyType = false;

    static VaultSearchRules serverVault() { return {}; }
    static VaultSearchRules localVault()
    {
        return {.byName = false,
                .queryWithinFilter = true,
                .firstFolderName = true,
                .itemsAtHand = true,
                .loginDetailsOfAnyType = true};
    }
    bool operator==(const VaultSearchRules &) const = default;
};

// The search over one vault state's contents with its filter: the filtered list and the views
// that depend on the shells alone (active and trashed items, counts, tags), worked out when
// first read. The lower-cased texts a search compares against are kept in caches shared by the
// searches of the states made from one another: a keystroke only changes the query, so its
// search reuses them as they are. Filled in without locks: the states of one vault are read on
// the UI thread; the work meant for a worker (PreparedItems, SearchJob) reads frozen inputs.
class VaultSearch
{
    // What a search compares against (vault_search_texts.h).
    struct ShellTexts;
    struct ItemText;
    struct ItemTexts;
    struct FilterInputs;
    struct TextCache;

public:
    // A search over these contents with this filter; with `from`, it shares that search's caches.
    // A vault whose items are at hand may give each shell's searchTextOf, in the shells' order,
    // made away from the UI thread; otherwise they are made when a query first needs them.
    VaultSearch(std::shared_ptr<const VaultContents> contents, VaultFilter filter, ActiveVaultProfile profile,
                const VaultSearch *from, VaultSearchRules rules = {}, std::optional<QStringList> givenTexts = {});

    // What a search of a vault whose items are at hand compares a query against: the item's
    // name, notes and login details (as the rules say), lower-cased, each followed by a zero
    // character, which no typed query holds, so that no match spans two texts.
    static QString searchTextOf(const VaultItem &item, const VaultSearchRules &rules);

    // Decrypted items made ready away from the UI thread: prepare (UI thread) freezes what
    // adding them reads, run goes on any thread and makes the next map of items with the items'
    // search texts, and the state swaps them in (withPreparedItems, UI thread), or takes none
    // when the shells or the decrypted items changed meanwhile.
    class PreparedItems
    {
    public:
        void run();
        // After run: whether no item is left to add.
        bool isEmpty() const { return m_items.isEmpty(); }

    private:
        friend class VaultSearch;
        QList<std::shared_ptr<const VaultItem>> m_items;
        // With it, run keeps only the items of a revision these shells list.
        std::shared_ptr<ShellTexts> m_listing;
        QList<VaultItemShell> m_shells;
        VaultItemMap m_base;
        // The search texts of every shell when they were current for m_base, else none.
        std::shared_ptr<const ItemTexts> m_baseTexts;
        // The shells' texts the next items' texts are laid out by, when they are made.
        std::shared_ptr<ShellTexts> m_shellTexts;
        std::optional<QStringList> m_baseOrder;
        // The texts made earlier, read and never copied: those the last search texts hold, found
        // by where the item's shell stands, and the others by id.
        std::shared_ptr<const ItemTexts> m_knownItems;
        QHash<QString, std::shared_ptr<const ItemText>> m_knownById;
        bool m_done = false;
        VaultItemMap m_map;
        QList<std::shared_ptr<const ItemText>> m_texts; // per item
        QStringList m_added;                            // ids m_base did not hold, in order
        std::shared_ptr<const ItemTexts> m_itemTexts;   // of m_map, when m_shellTexts was given
        std::optional<QStringList> m_order;
    };
    // With `listedOnly`, items of a revision the shells do not list (decrypted for an older
    // answer) are left out, by run.
    PreparedItems prepare(QList<std::shared_ptr<const VaultItem>> items, bool listedOnly = false) const;
    // The decrypted items the prepared ones make, when they were made for this search's contents.
    std::optional<VaultItemMap> preparedMap(const PreparedItems &prepared) const;
    // Hands what the prepared items carry to `next`, the search over the contents they make.
    void handOver(const PreparedItems &prepared, const VaultSearch &next) const;
    // Hands the list to `next`, the search with the same filter over the same shells with more
    // items decrypted: without a query, decrypted items change nothing the list filters on.
    void handOverList(const VaultSearch &next) const;
    // True when the decrypted items' search texts are made for these contents: a search then
    // only compares.
    bool itemTextsReady() const;

    // A search worked out away from the UI thread: job (UI thread) freezes what the filter reads,
    // run goes on any thread and gives up once `cancelled` is set, and takeResult (UI thread,
    // on the search with the job's query) takes the list found, unless the vault changed
    // meanwhile, so that the list would not be that search's.
    class SearchJob
    {
    public:
        void run(const std::atomic<bool> &cancelled);
        const QString &query() const { return m_query; }

    private:
        friend class VaultSearch;
        QString m_query;
        std::shared_ptr<const FilterInputs> m_inputs;
        std::shared_ptr<const FilterInputs> m_used; // the inputs with every text put together
        std::optional<std::vector<qsizetype>> m_picks;
        VaultShellList m_list;
        std::shared_ptr<const FolderGroups> m_groups; // of m_list
    };
    SearchJob job(const QString &query) const;
    bool takeResult(const SearchJob &job) const;

    const VaultShellList &activeShells() const;
    const VaultShellList &trashedShells() const;
    // A view of the contents' shells: no shell is copied for it.
    const VaultShellList &filteredShells() const;
    // The folder groups of filteredShells when a search on a worker worked them out, else null.
    std::shared_ptr<const FolderGroups> filteredFolderGroups() const;
    const QStringList &allTags() const;
    // Shared by every search over the same shell list.
    std::shared_ptr<const VaultShellCounts> shellCounts() const;
    const QStringList &fullItemOrder() const;
    // True when a shell of this id has this revision.
    bool listsRevision(const QString &id, const QDateTime &revisionDate) const;
    // Works out the views a screen reads first (the filtered list, the counts, the tags).
    void prepareViews() const;

private:
    // What this search worked out so far.
    struct Derived;

    VaultShellList computeFilteredShells() const;
    // Without itemsHere, decrypted items' texts not put together yet are left to the pass.
    FilterInputs filterInputs(bool itemsHere = true) const;
    // Indexes into the shells, in list order; none once cancelled.
    static std::optional<std::vector<qsizetype>> pickFilteredShells(const FilterInputs &in,
                                                                    const std::atomic<bool> *cancelled);
    void rememberSearch(const FilterInputs &in, const std::vector<qsizetype> &picks) const;
    const VaultShellList &listOf(const FilterInputs &in, std::vector<qsizetype> picks,
                                 std::optional<VaultShellList> made = std::nullopt) const;
    // Without texts: the light form, the shells alone, when no texts are made yet.
    const ShellTexts &shellTexts(bool withTexts = true) const;
    std::shared_ptr<ShellTexts> makeAtHandTexts() const;
    // The texts with their active and trashed lists and counts, made here for a vault whose
    // items are at hand, whose search does not need them.
    const ShellTexts &shellViews() const;
    const ItemTexts &itemTexts() const;
    std::shared_ptr<const ItemText> itemText(const VaultItem &item) const;
    static bool isTextOf(const ItemText &text, const VaultItem &item);
    static std::shared_ptr<const ItemText> makeItemText(const VaultItem &item);
    // The text made earlier for the item of this id, or none: in `items`, whose shells' index
    // must be made already when another thread may read it, else in `byId`.
    static std::shared_ptr<const ItemText> knownText(const ItemTexts *items,
                                                     const QHash<QString, std::shared_ptr<const ItemText>> &byId,
                                                     const QString &id);
    // The texts of the decrypted items among the shells: those known when still the item's, the
    // others made anew. Reads only what it is given.
    static std::shared_ptr<const ItemTexts> assembleItemTexts(
        const std::shared_ptr<ShellTexts> &shells, const VaultItemMap &fullItems, const ItemTexts *knownItems,
        const QHash<QString, std::shared_ptr<const ItemText>> &knownById);

    // Lists in stored order without a query: no text is made for that.
    bool listsWithoutTexts() const;
    static bool fieldByField(const VaultItem &item, const QString &needle, const VaultSearchRules &rules);

    std::shared_ptr<const VaultContents> m_contents;
    VaultFilter m_filter;
    VaultSearchRules m_rules;
    std::optional<QStringList> m_givenTexts;
    ActiveVaultProfile m_activeProfile;
    std::shared_ptr<Derived> m_derived;
    std::shared_ptr<TextCache> m_textCache;
};
