#include "features/vault/domain/vault_state.h"

#include <QStringMatcher>

#include <algorithm>
#include <array>

// What a search compares against, lower-cased once per shell list rather than once per keystroke,
// together with the views that depend on the shells alone. Shared by every state whose shell
// list is the same list.
struct VaultStateLoaded::ShellTexts
{
    QList<VaultItemShell> shells; // the list these texts belong to
    QStringList lowerNames;
    QList<std::optional<QString>> lowerFirstUris;
    // What a search sees of an item not decrypted yet: name and first URI, lower-cased, each
    // followed by a zero character, which no typed query holds, so no match spans two texts.
    QStringList haystacks;
    std::vector<qsizetype> byName; // indexes into shells, ordered by lower-cased name
    QList<VaultItemShell> active;
    QList<VaultItemShell> trashed;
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
struct VaultStateLoaded::ItemText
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

namespace {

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

} // namespace

// The decrypted items' texts in the order of a ShellTexts' shells (none where an item is not
// decrypted yet). Shared by every state with the same shells and the same decrypted items.
struct VaultStateLoaded::ItemTexts
{
    std::shared_ptr<ShellTexts> shellTexts;
    VaultItemMap fullItems; // the map these texts belong to
    SharedBlocks<std::shared_ptr<const ItemText>> entries;
};

struct VaultStateLoaded::TextCache
{
    std::shared_ptr<ShellTexts> shells;
    std::shared_ptr<const ItemTexts> items;
    // Every item's texts made so far, by id: an item is lowered once, when it is decrypted,
    // whatever becomes of the shell list around it.
    QHash<QString, std::shared_ptr<const ItemText>> itemTextById;
    // The last filtered list and which shells it holds: a keystroke or a decrypted chunk that
    // lets the same shells through hands on the same list, so the screen sees nothing changed.
    std::shared_ptr<ShellTexts> filteredFrom;
    std::vector<qsizetype> filteredPicks;
    QList<VaultItemShell> filtered;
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
        std::shared_ptr<const std::vector<qsizetype>> picks;
    };
    std::optional<Search> lastSearch;
};

// Everything a filter pass reads, frozen: the texts are never changed once made, so a pass may
// run on another thread while the states go on.
struct VaultStateLoaded::FilterInputs
{
    std::shared_ptr<ShellTexts> shells;
    std::shared_ptr<const ItemTexts> items; // for a search over the active items
    QString needle;                         // the query, lower-cased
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
        QHash<QString, std::shared_ptr<const ItemText>> known;
    };
    std::optional<Assembly> assemble;

    // The same filter over the same texts, however it is narrowed.
    bool sameFilterAs(const FilterInputs &o) const
    {
        return shells == o.shells && items == o.items && needle == o.needle && showTrash == o.showTrash
               && typeFilter == o.typeFilter && selectedFolderId == o.selectedFolderId
               && selectedCollectionId == o.selectedCollectionId && selectedTags == o.selectedTags
               && folders == o.folders && profile == o.profile;
    }
    bool searchesActive() const { return !needle.isEmpty() && !showTrash; }
};

struct VaultStateLoaded::Derived
{
    std::optional<QList<VaultItemShell>> filtered;
    std::optional<QStringList> fullItemOrder;
    std::shared_ptr<ShellTexts> shellTexts;
    std::shared_ptr<const ItemTexts> itemTexts;
};

VaultStateLoaded::VaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders,
                                   QList<VaultCollection> collections, bool isOffline, int pendingWriteCount,
                                   ActiveVaultProfile activeProfile)
    : m_shells(std::move(shells)), m_folders(std::move(folders)), m_collections(std::move(collections)),
      m_isOffline(isOffline), m_pendingWriteCount(pendingWriteCount), m_activeProfile(std::move(activeProfile)),
      m_derived(std::make_shared<Derived>()), m_textCache(std::make_shared<TextCache>())
{
}

VaultStateLoaded VaultStateLoaded::copyWith(const Changes &c) const
{
    VaultStateLoaded copy = *this;
    if (c.shells)
        copy.m_shells = *c.shells;
    if (c.fullItems)
        copy.m_fullItems = *c.fullItems;
    if (c.decryptProgress)
        copy.m_decryptProgress = *c.decryptProgress;
    if (c.folders)
        copy.m_folders = *c.folders;
    if (c.collections)
        copy.m_collections = *c.collections;
    if (c.searchQuery)
        copy.m_searchQuery = *c.searchQuery;
    if (c.typeFilter)
        copy.m_typeFilter = c.typeFilter();
    if (c.selectedFolderId)
        copy.m_selectedFolderId = c.selectedFolderId();
    if (c.selectedCollectionId)
        copy.m_selectedCollectionId = c.selectedCollectionId();
    if (c.selectedTags)
        copy.m_selectedTags = *c.selectedTags;
    if (c.selectedItemId)
        copy.m_selectedItemId = c.selectedItemId();
    if (c.isSaving)
        copy.m_isSaving = *c.isSaving;
    if (c.pendingWriteCount)
        copy.m_pendingWriteCount = *c.pendingWriteCount;
    if (c.refusedWrites)
        copy.m_refusedWrites = *c.refusedWrites;
    if (c.showTrash)
        copy.m_showTrash = *c.showTrash;
    if (c.bulkSelectedIds)
        copy.m_bulkSelectedIds = *c.bulkSelectedIds;
    if (c.activeProfile)
        copy.m_activeProfile = c.activeProfile();
    // The derived views follow these fields alone; a copy that changes none of them (progress,
    // selection, saving) keeps what was computed, the filtered list above all.
    const bool derivedInputsChanged = c.shells || c.fullItems || c.folders || c.collections || c.searchQuery
                                      || c.typeFilter || c.selectedFolderId || c.selectedCollectionId || c.selectedTags
                                      || c.showTrash || c.activeProfile;
    if (derivedInputsChanged)
        copy.m_derived = std::make_shared<Derived>();
    return copy;
}

VaultStateLoaded VaultStateLoaded::withFullItem(const VaultItem &item) const
{
    return withFullItems({item});
}

VaultStateLoaded VaultStateLoaded::withFullItems(const QList<VaultItem> &items) const
{
    QList<std::shared_ptr<const VaultItem>> shared;
    shared.reserve(items.size());
    for (const VaultItem &item : items)
        shared.append(std::make_shared<const VaultItem>(item));
    return withFullItems(shared);
}

VaultStateLoaded VaultStateLoaded::withFullItems(const QList<std::shared_ptr<const VaultItem>> &items) const
{
    PreparedItems prepared = prepareFullItems(items);
    prepared.run();
    return *withPreparedItems(prepared);
}

VaultStateLoaded::PreparedItems VaultStateLoaded::prepareFullItems(QList<std::shared_ptr<const VaultItem>> items) const
{
    PreparedItems p;
    p.m_shells = m_shells;
    p.m_base = m_fullItems;
    // Search texts that were current for this state stay current for the next one with only
    // the new items' entries replaced, rather than being looked up again for every shell.
    // Without decrypted items, they are the new items' alone. Made on the worker, they are
    // ready when the first search comes.
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    if (cached && cached->fullItems.isSharedWith(m_fullItems) && cached->shellTexts->shells.isSharedWith(m_shells))
        p.m_baseTexts = cached;
    if (p.m_baseTexts) {
        p.m_shellTexts = p.m_baseTexts->shellTexts;
    } else if (m_fullItems.isEmpty()) {
        shellTexts();
        p.m_shellTexts = m_derived->shellTexts;
    }
    if (p.m_shellTexts)
        p.m_shellTexts->indexesById(); // made here: the worker only reads it
    p.m_baseOrder = m_derived->fullItemOrder;
    p.m_known.reserve(items.size());
    for (const std::shared_ptr<const VaultItem> &item : items)
        p.m_known.append(m_textCache->itemTextById.value(item->id));
    p.m_items = std::move(items);
    return p;
}

void VaultStateLoaded::PreparedItems::run()
{
    m_map = m_base;
    m_texts.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const VaultItem &item = *m_items.at(i);
        if (!m_map.contains(item.id))
            m_added.append(item.id);
        m_map.insert(item.id, m_items.at(i));
        const std::shared_ptr<const ItemText> &known = m_known.at(i);
        m_texts.append(known && isTextOf(*known, item) ? known : makeItemText(item));
    }
    // An order already asked for (the tray reads it after every change) grows by the new ids
    // instead of being sorted again.
    if (m_baseOrder)
        m_order = *m_baseOrder + m_added;
    if (m_shellTexts) {
        auto t = m_baseTexts ? std::make_shared<ItemTexts>(*m_baseTexts) : std::make_shared<ItemTexts>();
        if (!m_baseTexts) {
            t->shellTexts = m_shellTexts;
            t->entries.resize(size_t(m_shellTexts->shells.size()));
        }
        t->fullItems = m_map;
        const QMultiHash<QString, qsizetype> &indexes = m_shellTexts->indexesById();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QString &id = m_items.at(i)->id;
            for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
                t->entries.set(size_t(*it), m_texts.at(i));
        }
        m_itemTexts = t;
    }
    m_done = true;
}

std::optional<VaultStateLoaded> VaultStateLoaded::withPreparedItems(const PreparedItems &p) const
{
    if (!p.m_done || !m_fullItems.isSharedWith(p.m_base) || !m_shells.isSharedWith(p.m_shells))
        return std::nullopt;
    VaultStateLoaded next = copyWith({.fullItems = p.m_map});
    if (m_derived->fullItemOrder)
        next.m_derived->fullItemOrder = p.m_order ? *p.m_order : *m_derived->fullItemOrder + p.m_added;
    // Without a search, decrypted items change nothing the list filters on: the list stays.
    if (m_searchQuery.isEmpty() && m_derived->filtered)
        next.m_derived->filtered = m_derived->filtered;
    if (p.m_itemTexts)
        m_textCache->items = p.m_itemTexts;
    QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
    for (qsizetype i = 0; i < p.m_items.size(); ++i)
        byId.insert(p.m_items.at(i)->id, p.m_texts.at(i));
    return next;
}

VaultStateLoaded VaultStateLoaded::withItemsChanged(
    const QSet<QString> &ids, const std::function<std::optional<VaultItemShell>(const VaultItemShell &)> &shell,
    const std::function<std::optional<VaultItem>(const VaultItem &)> &item, Changes more) const
{
    QList<VaultItemShell> shells;
    shells.reserve(m_shells.size());
    for (const VaultItemShell &s : m_shells) {
        if (!ids.contains(s.id))
            shells.append(s);
        else if (auto changed = shell(s))
            shells.append(*changed);
    }
    VaultItemMap items = m_fullItems;
    for (const QString &id : ids) {
        const auto it = items.constFind(id);
        if (it == items.cend())
            continue;
        if (auto changed = item(*it))
            items.insert(id, *changed);
        else
            items.remove(id);
    }
    more.shells = shells;
    more.fullItems = items;
    return copyWith(more);
}

namespace {

std::optional<QString> lowered(const std::optional<QString> &text)
{
    return text ? std::optional(text->toLower()) : std::nullopt;
}

QStringList lowered(const QStringList &texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString &t : texts)
        out.append(t.toLower());
    return out;
}

} // namespace

const VaultStateLoaded::ShellTexts &VaultStateLoaded::shellTexts() const
{
    if (m_derived->shellTexts)
        return *m_derived->shellTexts;
    std::shared_ptr<ShellTexts> &cached = m_textCache->shells;
    if (!cached || !cached->shells.isSharedWith(m_shells)) {
        auto t = std::make_shared<ShellTexts>();
        t->shells = m_shells;
        t->lowerNames.reserve(m_shells.size());
        t->lowerFirstUris.reserve(m_shells.size());
        t->byName.reserve(m_shells.size());
        for (qsizetype i = 0; i < m_shells.size(); ++i) {
            const VaultItemShell &s = m_shells[i];
            t->lowerNames.append(s.name.toLower());
            t->lowerFirstUris.append(lowered(s.firstUri));
            t->haystacks.append(t->lowerNames.last() + QChar(0) + t->lowerFirstUris.last().value_or(QString())
                                + QChar(0));
            t->byName.push_back(i);
            (s.deletedDate ? t->trashed : t->active).append(s);
        }
        std::stable_sort(t->byName.begin(), t->byName.end(),
                         [&](qsizetype a, qsizetype b) { return t->lowerNames[a] < t->lowerNames[b]; });
        t->counts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(m_shells));
        cached = t;
    }
    m_derived->shellTexts = cached;
    return *cached;
}

namespace {

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || a->isSharedWith(*b) || *a == *b);
}

} // namespace

namespace {

struct LoginTexts
{
    bool login = false;
    const std::optional<QString> &username;
    const QStringList &uris;
};

LoginTexts loginTextsOf(const VaultItem &item)
{
    static const std::optional<QString> noText;
    static const QStringList noUris;
    const bool login = item.type == CipherType::Login && item.login;
    return {login, login ? item.login->username : noText, login ? item.login->uris : noUris};
}

} // namespace

bool VaultStateLoaded::isTextOf(const ItemText &text, const VaultItem &item)
{
    const LoginTexts l = loginTextsOf(item);
    return text.login == l.login && sameText(text.sourceUsername, l.username)
           && (text.sourceUris.isSharedWith(l.uris) || text.sourceUris == l.uris)
           && sameText(text.sourceNotes, item.notes);
}

std::shared_ptr<const VaultStateLoaded::ItemText> VaultStateLoaded::makeItemText(const VaultItem &item)
{
    const LoginTexts l = loginTextsOf(item);
    auto t = std::make_shared<ItemText>();
    t->login = l.login;
    t->sourceUsername = l.username;
    t->sourceUris = l.uris;
    t->sourceNotes = item.notes;
    t->username = lowered(l.username);
    t->uris = lowered(l.uris);
    t->notes = lowered(item.notes);
    if (l.login) {
        if (t->username)
            t->haystack += *t->username + QChar(0);
        for (const QString &uri : std::as_const(t->uris))
            t->haystack += uri + QChar(0);
    }
    if (t->notes)
        t->haystack += *t->notes + QChar(0);
    return t;
}

std::shared_ptr<const VaultStateLoaded::ItemText> VaultStateLoaded::itemText(const VaultItem &item) const
{
    std::shared_ptr<const ItemText> &slot = m_textCache->itemTextById[item.id];
    if (!slot || !isTextOf(*slot, item))
        slot = makeItemText(item);
    return slot;
}

std::shared_ptr<const VaultStateLoaded::ItemTexts> VaultStateLoaded::assembleItemTexts(
    const std::shared_ptr<ShellTexts> &shells, const VaultItemMap &fullItems,
    const QHash<QString, std::shared_ptr<const ItemText>> &known)
{
    auto t = std::make_shared<ItemTexts>();
    t->shellTexts = shells;
    t->fullItems = fullItems;
    const QList<VaultItemShell> &list = shells->shells;
    t->entries.resize(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto full = fullItems.constFind(list.at(i).id);
        if (full == fullItems.cend())
            continue;
        std::shared_ptr<const ItemText> text = known.value(full.key());
        t->entries.set(size_t(i), text && isTextOf(*text, *full) ? std::move(text) : makeItemText(*full));
    }
    return t;
}

const VaultStateLoaded::ItemTexts &VaultStateLoaded::itemTexts() const
{
    if (m_derived->itemTexts)
        return *m_derived->itemTexts;
    shellTexts();
    const std::shared_ptr<ShellTexts> &shells = m_derived->shellTexts;
    std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    if (!cached || cached->shellTexts != shells || !cached->fullItems.isSharedWith(m_fullItems)) {
        QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
        // Items no longer held would otherwise pile up over many syncs.
        if (byId.size() > 2 * m_fullItems.size() + 64) {
            QHash<QString, std::shared_ptr<const ItemText>> kept;
            for (auto it = m_fullItems.cbegin(); it != m_fullItems.cend(); ++it)
                if (const auto found = byId.constFind(it.key()); found != byId.cend())
                    kept.insert(it.key(), *found);
            byId = kept;
        }
        auto t = std::make_shared<ItemTexts>();
        t->shellTexts = shells;
        t->fullItems = m_fullItems;
        t->entries.resize(size_t(m_shells.size()));
        for (qsizetype i = 0; i < m_shells.size(); ++i) {
            const auto full = m_fullItems.constFind(m_shells[i].id);
            if (full != m_fullItems.cend())
                t->entries.set(size_t(i), itemText(*full));
        }
        cached = t;
    }
    m_derived->itemTexts = cached;
    return *cached;
}

const QList<VaultItemShell> &VaultStateLoaded::activeShells() const
{
    return shellTexts().active;
}

const QList<VaultItemShell> &VaultStateLoaded::trashedShells() const
{
    return shellTexts().trashed;
}

const QList<VaultItemShell> &VaultStateLoaded::filteredShells() const
{
    if (!m_derived->filtered)
        m_derived->filtered = computeFilteredShells();
    return *m_derived->filtered;
}

void VaultStateLoaded::prepareViews() const
{
    filteredShells();
    allTags();
    m_derived->shellTexts->indexesById();
    // Grown once here: growing it while the items are decrypted rehashes it on the UI thread.
    m_textCache->itemTextById.reserve(m_shells.size());
}

bool VaultStateLoaded::listsRevision(const QString &id, const QDateTime &revisionDate) const
{
    shellTexts();
    const QMultiHash<QString, qsizetype> &indexes = m_derived->shellTexts->indexesById();
    for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
        if (m_derived->shellTexts->shells.at(*it).revisionDate == revisionDate)
            return true;
    return false;
}

std::shared_ptr<const FolderGroups> VaultStateLoaded::filteredFolderGroups() const
{
    const std::shared_ptr<const FolderGroups> &groups = m_textCache->filteredGroups;
    return groups && groups->shells.isSharedWith(filteredShells()) ? groups : nullptr;
}

const QStringList &VaultStateLoaded::allTags() const
{
    const ShellTexts &texts = shellTexts();
    if (!texts.tags) {
        QSet<QString> tags;
        for (const VaultItemShell &s : texts.active)
            for (const QString &tag : s.tags)
                tags.insert(tag);
        QStringList list(tags.cbegin(), tags.cend());
        std::sort(list.begin(), list.end());
        m_derived->shellTexts->tags = list;
    }
    return *texts.tags;
}

const QStringList &VaultStateLoaded::fullItemOrder() const
{
    if (!m_derived->fullItemOrder)
        m_derived->fullItemOrder = m_fullItems.idsInOrder();
    return *m_derived->fullItemOrder;
}

QList<VaultItem> VaultStateLoaded::items() const
{
    const QStringList &order = fullItemOrder();
    QList<VaultItem> list;
    list.reserve(order.size());
    for (const QString &id : order)
        list.append(m_fullItems.value(id));
    return list;
}

std::optional<VaultItem> VaultStateLoaded::selectedItem() const
{
    if (!m_selectedItemId)
        return std::nullopt;
    const auto it = m_fullItems.constFind(*m_selectedItemId);
    if (it == m_fullItems.cend())
        return std::nullopt;
    return *it;
}

bool VaultStateLoaded::isDecryptingSelected() const
{
    return m_selectedItemId && !m_fullItems.contains(*m_selectedItemId);
}

int VaultStateLoaded::countByType(CipherType type) const
{
    return shellTexts().counts->active(type);
}

std::shared_ptr<const VaultShellCounts> VaultStateLoaded::shellCounts() const
{
    return shellTexts().counts;
}

namespace {

bool matchesProfile(const ActiveVaultProfile &profile, const VaultItemShell &shell)
{
    if (!profile)
        return true;
    if (shell.organizationId)
        return profile->includeOrgs;
    if (shell.folderId && !shell.folderId->isEmpty())
        return profile->folderIds.contains(*shell.folderId);
    return profile->includeNoFolder;
}

// How often a pass looks whether it was cancelled: rarely enough to cost nothing.
constexpr qsizetype kCancelCheckEvery = 4096;

} // namespace

bool VaultStateLoaded::itemTextsReady() const
{
    if (m_derived->itemTexts)
        return true;
    shellTexts();
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    return cached && cached->shellTexts == m_derived->shellTexts && cached->fullItems.isSharedWith(m_fullItems);
}

VaultStateLoaded::FilterInputs VaultStateLoaded::filterInputs(bool itemsHere) const
{
    FilterInputs in;
    shellTexts();
    in.shells = m_derived->shellTexts;
    in.needle = m_searchQuery.toLower();
    in.showTrash = m_showTrash;
    in.typeFilter = m_typeFilter;
    in.selectedFolderId = m_selectedFolderId;
    in.selectedCollectionId = m_selectedCollectionId;
    in.selectedTags = m_selectedTags;
    in.folders = m_folders;
    in.profile = m_activeProfile;
    if (in.searchesActive() && !itemsHere && !itemTextsReady()) {
        in.assemble = FilterInputs::Assembly{m_fullItems, m_textCache->itemTextById};
    } else if (in.searchesActive()) {
        itemTexts();
        in.items = m_derived->itemTexts;
        const std::optional<TextCache::Search> &last = m_textCache->lastSearch;
        if (last && last->shells == in.shells && last->items == in.items && in.needle.contains(last->needle)
            && last->folders == m_folders && last->profile == m_activeProfile)
            in.narrowFrom = last->picks;
    }
    return in;
}

void VaultStateLoaded::rememberSearch(const FilterInputs &in, const std::vector<qsizetype> &picks) const
{
    if (in.searchesActive())
        m_textCache->lastSearch = TextCache::Search{in.shells,  in.items,
                                                    in.folders, in.profile,
                                                    in.needle,  std::make_shared<const std::vector<qsizetype>>(picks)};
}

const QList<VaultItemShell> &VaultStateLoaded::listOf(const FilterInputs &in, std::vector<qsizetype> picks,
                                                      std::optional<QList<VaultItemShell>> made) const
{
    TextCache &cache = *m_textCache;
    if (cache.filteredFrom != in.shells || cache.filteredPicks != picks) {
        if (!made) {
            made.emplace();
            made->reserve(qsizetype(picks.size()));
            for (qsizetype i : picks)
                made->append(in.shells->shells.at(i));
        }
        cache.filteredFrom = in.shells;
        cache.filteredPicks = std::move(picks);
        cache.filtered = std::move(*made);
    }
    m_derived->filtered = cache.filtered;
    return *m_derived->filtered;
}

QList<VaultItemShell> VaultStateLoaded::computeFilteredShells() const
{
    const FilterInputs in = filterInputs();
    std::vector<qsizetype> picks = *pickFilteredShells(in, nullptr);
    rememberSearch(in, picks);
    return listOf(in, std::move(picks));
}

VaultStateLoaded::SearchJob VaultStateLoaded::searchJob(const QString &query) const
{
    SearchJob job;
    job.m_query = query;
    job.m_inputs = std::make_shared<const FilterInputs>(copyWith({.searchQuery = query}).filterInputs(false));
    return job;
}

void VaultStateLoaded::SearchJob::run(const std::atomic<bool> &cancelled)
{
    m_used = m_inputs;
    if (m_inputs->assemble) {
        auto in = std::make_shared<FilterInputs>(*m_inputs);
        in->items = assembleItemTexts(in->shells, in->assemble->fullItems, in->assemble->known);
        in->assemble.reset();
        m_used = in;
    }
    m_picks = pickFilteredShells(*m_used, &cancelled);
    if (!m_picks)
        return;
    const QList<VaultItemShell> &shells = m_used->shells->shells;
    m_list.reserve(qsizetype(m_picks->size()));
    for (qsizetype i : *m_picks)
        m_list.append(shells.at(i));
    m_groups = std::make_shared<const FolderGroups>(folderGroupsOf(m_list));
}

std::optional<VaultStateLoaded> VaultStateLoaded::withSearchResult(const SearchJob &job) const
{
    if (!job.m_picks)
        return std::nullopt;
    VaultStateLoaded next = copyWith({.searchQuery = job.m_query});
    const FilterInputs &used = *job.m_used;
    // Texts the pass put together serve every later state with the same shells and items.
    next.shellTexts();
    if (used.items && !next.itemTextsReady() && used.items->shellTexts == next.m_derived->shellTexts
        && used.items->fullItems.isSharedWith(next.m_fullItems))
        m_textCache->items = used.items;
    const FilterInputs in = next.filterInputs(false);
    if (!in.sameFilterAs(used))
        return std::nullopt;
    next.rememberSearch(in, *job.m_picks);
    const QList<VaultItemShell> &list = next.listOf(in, *job.m_picks, job.m_list);
    if (job.m_groups && job.m_groups->shells.isSharedWith(list))
        m_textCache->filteredGroups = job.m_groups;
    return next;
}

std::optional<std::vector<qsizetype>> VaultStateLoaded::pickFilteredShells(const FilterInputs &in,
                                                                           const std::atomic<bool> *cancelled)
{
    // Walking the shells in name order gives the sorted list without sorting per keystroke.
    const ShellTexts &texts = *in.shells;
    const QString &needle = in.needle;
    std::vector<qsizetype> result;
    qsizetype seen = 0;
    const auto isCancelled = [&] {
        return cancelled && seen++ % kCancelCheckEvery == 0 && cancelled->load(std::memory_order_relaxed);
    };

    if (in.showTrash) {
        for (qsizetype i : texts.byName) {
            if (isCancelled())
                return std::nullopt;
            const VaultItemShell &s = texts.shells.at(i);
            if (s.deletedDate && (needle.isEmpty() || texts.lowerNames.at(i).contains(needle)))
                result.push_back(i);
        }
        return result;
    }

    if (!needle.isEmpty()) {
        const ItemTexts &items = *in.items;
        // A folder id names the last folder listed with it.
        QHash<QString, QString> folderNames;
        for (const VaultFolder &f : in.folders)
            folderNames.insert(f.id, f.name);
        QSet<QString> foundFolders;
        for (auto it = folderNames.cbegin(); it != folderNames.cend(); ++it)
            if (it->toLower().contains(needle))
                foundFolders.insert(it.key());
        const auto has = [&](const std::optional<QString> &text) { return text && text->contains(needle); };
        const bool plainNeedle = !needle.contains(QChar(0));
        const QStringMatcher matcher(needle);
        const auto contains = [&](const QString &haystack) { return matcher.indexIn(haystack) >= 0; };
        const auto found = [&](qsizetype i) {
            const ItemText *e = items.entries[size_t(i)].get();
            const std::optional<QString> &folderId = texts.shells.at(i).folderId;
            if (plainNeedle) {
                return (e ? contains(texts.lowerNames.at(i)) || contains(e->haystack) : contains(texts.haystacks.at(i)))
                       || (!foundFolders.isEmpty() && folderId && foundFolders.contains(*folderId));
            }
            if (texts.lowerNames.at(i).contains(needle))
                return true;
            if (e) {
                if (e->login) {
                    if (has(e->username))
                        return true;
                    for (const QString &uri : e->uris)
                        if (uri.contains(needle))
                            return true;
                }
                if (has(e->notes))
                    return true;
            } else if (has(texts.lowerFirstUris.at(i))) {
                return true;
            }
            return !foundFolders.isEmpty() && folderId && foundFolders.contains(*folderId);
        };
        for (qsizetype i : in.narrowFrom ? *in.narrowFrom : texts.byName) {
            if (isCancelled())
                return std::nullopt;
            const VaultItemShell &s = texts.shells.at(i);
            if (!s.deletedDate && matchesProfile(in.profile, s) && found(i))
                result.push_back(i);
        }
        return result;
    }

    for (qsizetype i : texts.byName) {
        if (isCancelled())
            return std::nullopt;
        const VaultItemShell &s = texts.shells.at(i);
        if (s.deletedDate || !matchesProfile(in.profile, s))
            continue;
        if (in.typeFilter && s.type != *in.typeFilter)
            continue;
        if (in.selectedFolderId) {
            if (in.selectedFolderId->isEmpty() ? (s.folderId && !s.folderId->isEmpty())
                                               : s.folderId != in.selectedFolderId)
                continue;
        }
        if (in.selectedCollectionId && !s.collectionIds.contains(*in.selectedCollectionId))
            continue;
        if (!in.selectedTags.isEmpty()
            && !std::all_of(in.selectedTags.cbegin(), in.selectedTags.cend(),
                            [&](const QString &tag) { return s.tags.contains(tag); }))
            continue;
        result.push_back(i);
    }
    return result;
}
