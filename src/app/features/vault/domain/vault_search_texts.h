#pragma once

// What the vault search compares against and the caches it keeps between states. Read by
// vault_search.cpp alone.

#include "features/vault/domain/vault_search.h"

#include <QMultiHash>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// What a search compares against, lower-cased once per shell list rather than once per keystroke,
// together with the views that depend on the shells alone. Shared by every state whose shell
// list is the same list.
struct VaultSearch::ShellTexts
{
    QList<VaultItemShell> shells; // the list these texts belong to
    // False for a list in stored order without a query, which reads the shells alone: then
    // only `shells` is filled in.
    bool textsMade = true;
    // What a search sees of an item not decrypted yet: name and first URI, lower-cased, each
    // followed by a zero character, which no typed query holds, so no match spans two texts.
    // With the items at hand: each item's searchTextOf, and no name or URI apart.
    QStringList haystacks;
    // The two parts of each haystack: one lower-cased text per shell, not a second copy of them.
    // Views into `haystacks`, whose texts are never changed, so they stay valid as long as it.
    QList<QStringView> lowerNames;
    QList<std::optional<QStringView>> lowerFirstUris;
    std::vector<qsizetype> byName; // indexes into shells, ordered by lower-cased name
    // Views of the shells, made only when asked for: the list, the counts and the tags read the
    // shells themselves.
    VaultShellList active;
    VaultShellList trashed;
    bool listsMade = false;
    std::shared_ptr<const VaultShellCounts> counts;
    std::optional<QStringList> tags;

    // Where each id stands in shells (an id listed twice stands twice); made when first asked.
    const QMultiHash<QString, qsizetype> &indexesById()
    {
        if (!m_indexesById) {
            m_indexesById.emplace();
            m_indexesById->reserve(shells.size());
            for (qsizetype i = 0; i < shells.size(); ++i)
                m_indexesById->insert(shells.at(i).id, i);
        }
        return *m_indexesById;
    }

private:
    std::optional<QMultiHash<QString, qsizetype>> m_indexesById;
};

// What a search sees of one decrypted item, lower-cased, with the texts it was made from so
// that a later version of the item is told apart.
struct VaultSearch::ItemText
{
    bool login = false; // a login with login details: its username and URIs are searched
    std::optional<QString> username;
    QStringList uris;
    std::optional<QString> notes;
    QString haystack; // username, URIs and notes, each followed by a zero character
    std::optional<QString> sourceUsername;
    QStringList sourceUris;
    std::optional<QString> sourceNotes;
};

// One entry per shell, kept in blocks that copies share: the next texts of a background
// decryption, which replace a chunk's entries, copy the blocks that chunk falls in rather than
// an entry per shell of the vault on every publish. A copy is changed on one thread only.
template<typename T>
class SharedBlocks
{
public:
    static constexpr size_t kBlockSize = 512;

    size_t size() const { return m_size; }
    void resize(size_t size)
    {
        m_size = size;
        m_blocks.assign((size + kBlockSize - 1) / kBlockSize, nullptr);
    }
    const T &operator[](size_t i) const
    {
        static const T none{};
        const std::shared_ptr<Block> &block = m_blocks[i / kBlockSize];
        return block ? (*block)[i % kBlockSize] : none;
    }
    void set(size_t i, T value)
    {
        std::shared_ptr<Block> &block = m_blocks[i / kBlockSize];
        // A block no other copy holds is this copy's own.
        if (!block)
            block = std::make_shared<Block>();
        else if (block.use_count() > 1)
            block = std::make_shared<Block>(*block);
        (*block)[i % kBlockSize] = std::move(value);
    }

private:
    using Block = std::array<T, kBlockSize>;
    std::vector<std::shared_ptr<Block>> m_blocks;
    size_t m_size = 0;
};

// The decrypted items' texts in the order of a ShellTexts' shells (none where an item is not
// decrypted yet). Shared by every state with the same shells and the same decrypted items.
struct VaultSearch::ItemTexts
{
    std::shared_ptr<ShellTexts> shellTexts;
    VaultItemMap fullItems; // the map these texts belong to
    SharedBlocks<std::shared_ptr<const ItemText>> entries;
};

struct VaultSearch::TextCache
{
    std::shared_ptr<ShellTexts> shells;
    std::shared_ptr<const ItemTexts> items;
    // The items' texts that `items` does not carry, by id: an item is lowered once, when it is
    // decrypted, whatever becomes of the shell list around it. The texts of a background
    // decryption go into `items` alone, so that no table of every item is copied per chunk.
    QHash<QString, std::shared_ptr<const ItemText>> itemTextById;
    // The last filtered list and which shells it holds: a keystroke or a decrypted chunk that
    // lets the same shells through hands on the same list, so the screen sees nothing changed.
    std::shared_ptr<ShellTexts> filteredFrom;
    std::shared_ptr<const VaultShellList::Picks> filteredPicks;
    VaultShellList filtered;
    std::shared_ptr<const FolderGroups> filteredGroups; // of `filtered`, when a search made them
    // The last search over the active items and what it let through. A query that contains it
    // lets through only items among those, so a key typed after it tries those alone.
    struct Search
    {
        std::shared_ptr<ShellTexts> shells;
        std::shared_ptr<const ItemTexts> items;
        QList<VaultFolder> folders;
        ActiveVaultProfile profile;
        QString needle;
        // What else it let through by, for a query searched within the type and folder chosen.
        std::optional<CipherType> typeFilter;
        std::optional<QString> selectedFolderId;
        std::shared_ptr<const std::vector<qsizetype>> picks;
    };
    std::optional<Search> lastSearch;
};

// Everything a filter pass reads, frozen: the texts are never changed once made, so a pass may
// run on another thread while the states go on.
struct VaultSearch::FilterInputs
{
    std::shared_ptr<ShellTexts> shells;
    std::shared_ptr<const ItemTexts> items; // for a search over the active items
    QString needle;                         // the query, lower-cased
    VaultSearchRules rules;
    VaultItemMap atHand; // with the items at hand, for a query compared field by field
    bool showTrash = false;
    std::optional<CipherType> typeFilter;
    std::optional<QString> selectedFolderId;
    std::optional<QString> selectedCollectionId;
    QSet<QString> selectedTags;
    QList<VaultFolder> folders;
    ActiveVaultProfile profile;
    // What an earlier search let through whose needle this one contains: nothing else can match.
    std::shared_ptr<const std::vector<qsizetype>> narrowFrom;
    // Without items: what the pass puts the decrypted items' texts together from.
    struct Assembly
    {
        VaultItemMap fullItems;
        std::shared_ptr<const ItemTexts> knownItems; // its shells' index made
        QHash<QString, std::shared_ptr<const ItemText>> knownById;
    };
    std::optional<Assembly> assemble;

    // The same filter over the same texts, however it is narrowed.
    bool sameFilterAs(const FilterInputs &o) const
    {
        return shells == o.shells && items == o.items && needle == o.needle && rules == o.rules
               && showTrash == o.showTrash && typeFilter == o.typeFilter && selectedFolderId == o.selectedFolderId
               && selectedCollectionId == o.selectedCollectionId && selectedTags == o.selectedTags
               && folders == o.folders && profile == o.profile;
    }
    bool searchesActive() const { return !needle.isEmpty() && !showTrash; }
};

struct VaultSearch::Derived
{
    std::optional<VaultShellList> filtered;
    std::optional<QStringList> fullItemOrder;
    std::shared_ptr<ShellTexts> shellTexts;
    std::shared_ptr<const ItemTexts> itemTexts;
};
