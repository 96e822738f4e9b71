/*
 * Turns the loaded vault and its filter into the name-ordered list of shells to show, and keeps
 * the lowercased texts a search reads. filterInputs gathers texts and filter, pickFilteredShells
 * yields matching indexes, and listOf turns the indexes into a list. That path runs directly
 * through filteredShells, or as a SearchJob: searchJob takes the inputs, run does the work, and
 * withSearchResult adopts the outcome if the filter still agrees. m_derived pins what a state has
 * used, while m_textCache carries texts, picks and lists on to later states.
 */
#include "features/vault/domain/vault_state_search.h"

#include <QStringMatcher>

#include <algorithm>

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

// The reference stays valid because m_derived holds its own pointer, even after m_textCache moves
// on to texts of another shell list.
const VaultStateLoaded::ShellTexts &VaultStateLoaded::shellTexts() const
{
    if (m_derived->shellTexts)
        return *m_derived->shellTexts;
    std::shared_ptr<ShellTexts> &cached = m_textCache->shells;
    // Compares storage, not contents. The cached texts hold a copy of the list, so its storage
    // cannot be altered in place or reused for another list while they live.
    if (!cached || !cached->shells.isSharedWith(m_contents->shells)) {
        auto t = std::make_shared<ShellTexts>();
        t->shells = m_contents->shells;
        t->lowerNames.reserve(m_contents->shells.size());
        t->lowerFirstUris.reserve(m_contents->shells.size());
        t->byName.reserve(m_contents->shells.size());
        for (qsizetype i = 0; i < m_contents->shells.size(); ++i) {
            const VaultItemShell &s = m_contents->shells[i];
            t->lowerNames.append(s.name.toLower());
            t->lowerFirstUris.append(lowered(s.firstUri));
            // The zero characters keep a match inside one text: name "ab" with URI "cd" gives
            // "ab", 0, "cd", 0, so "bc" is not found.
            t->haystacks.append(t->lowerNames.last() + QChar(0) + t->lowerFirstUris.last().value_or(QString())
                                + QChar(0));
            t->byName.push_back(i);
            (s.deletedDate ? t->trashed : t->active).append(s);
        }
        // byName holds indexes into shells, not positions in active or trashed. Equal lowercased
        // names keep the vault's order.
        std::stable_sort(t->byName.begin(), t->byName.end(),
                         [&](qsizetype a, qsizetype b) { return t->lowerNames[a] < t->lowerNames[b]; });
        t->counts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(m_contents->shells));
        cached = t;
    }
    m_derived->shellTexts = cached;
    return *cached;
}

namespace {

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // An absent text differs from an empty one. Shared storage settles the usual unchanged case
    // without reading characters.
    return a.has_value() == b.has_value() && (!a || a->isSharedWith(*b) || *a == *b);
}

} // namespace

namespace {

// Holds references into the item or to the static empties, so it must not outlive the item it was
// made from.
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

// Decides by the source texts whether lowercased ones can be reused, so an edit that leaves
// username, URIs and notes alone costs nothing. The login flag is compared too, since a login
// without username or URIs has the same sources as another type.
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
    // The unlowered sources are kept for isTextOf; as implicitly shared copies they usually let it
    // stop at the storage check.
    t->sourceUsername = l.username;
    t->sourceUris = l.uris;
    t->sourceNotes = item.notes;
    t->username = lowered(l.username);
    t->uris = lowered(l.uris);
    t->notes = lowered(item.notes);
    // Each text ends in a zero character, as in the shell haystacks. Username "Ann" and URI
    // "X.org" without notes give "ann", 0, "x.org", 0.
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
    // Creates an empty slot for an unknown id. The reference holds because makeItemText does not
    // touch the hash.
    std::shared_ptr<const ItemText> &slot = m_textCache->itemTextById[item.id];
    if (!slot || !isTextOf(*slot, item))
        slot = makeItemText(item);
    return slot;
}

// Does the work of itemTexts from its arguments alone, reading and writing no cache, so that a
// SearchJob can run it apart from the state. Entries in known may be outdated, hence the isTextOf
// check on each.
std::shared_ptr<const VaultStateLoaded::ItemTexts> VaultStateLoaded::assembleItemTexts(
    const std::shared_ptr<ShellTexts> &shells, const VaultItemMap &fullItems,
    const QHash<QString, std::shared_ptr<const ItemText>> &known)
{
    auto t = std::make_shared<ItemTexts>();
    t->shellTexts = shells;
    t->fullItems = fullItems;
    const QList<VaultItemShell> &list = shells->shells;
    // One entry per shell, at the same index. A shell without a decrypted item keeps its empty
    // entry, which the search takes as a cue to use the shell's own texts.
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
    // Must come first: it fills m_derived->shellTexts, which the next line reads and the cache
    // check compares by pointer.
    shellTexts();
    const std::shared_ptr<ShellTexts> &shells = m_derived->shellTexts;
    std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    if (!cached || cached->shellTexts != shells || !cached->fullItems.isSharedWith(m_contents->fullItems)) {
        QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
        // Items no longer held would otherwise pile up over many syncs.
        if (byId.size() > 2 * m_contents->fullItems.size() + 64) {
            QHash<QString, std::shared_ptr<const ItemText>> kept;
            for (auto it = m_contents->fullItems.cbegin(); it != m_contents->fullItems.cend(); ++it)
                if (const auto found = byId.constFind(it.key()); found != byId.cend())
                    kept.insert(it.key(), *found);
            byId = kept;
        }
        auto t = std::make_shared<ItemTexts>();
        t->shellTexts = shells;
        t->fullItems = m_contents->fullItems;
        t->entries.resize(size_t(m_contents->shells.size()));
        for (qsizetype i = 0; i < m_contents->shells.size(); ++i) {
            const auto full = m_contents->fullItems.constFind(m_contents->shells[i].id);
            if (full != m_contents->fullItems.cend())
                t->entries.set(size_t(i), itemText(*full));
        }
        cached = t;
    }
    m_derived->itemTexts = cached;
    return *cached;
}

const QList<VaultItemShell> &VaultStateLoaded::filteredShells() const
{
    if (!m_derived->filtered)
        m_derived->filtered = computeFilteredShells();
    return *m_derived->filtered;
}

// Gives the groups a SearchJob made, provided they were built from the very list now shown.
// Otherwise the result is null and the caller has to group the list itself.
std::shared_ptr<const FolderGroups> VaultStateLoaded::filteredFolderGroups() const
{
    const std::shared_ptr<const FolderGroups> &groups = m_textCache->filteredGroups;
    return groups && groups->shells.isSharedWith(filteredShells()) ? groups : nullptr;
}

namespace {

bool matchesProfile(const ActiveVaultProfile &profile, const VaultItemShell &shell)
{
    if (!profile)
        return true;
    // The organisation decides first: a shell that has one is judged by includeOrgs alone, even if
    // it also lies in a folder. An empty folder id counts as no folder.
    if (shell.organizationId)
        return profile->includeOrgs;
    if (shell.folderId && !shell.folderId->isEmpty())
        return profile->folderIds.contains(*shell.folderId);
    return profile->includeNoFolder;
}

// How often a pass looks whether it was cancelled: rarely enough to cost nothing.
constexpr qsizetype kCancelCheckEvery = 4096;

} // namespace

// Tells whether itemTexts could answer from a cache. It may build the shell texts, but not the
// costlier item texts.
bool VaultStateLoaded::itemTextsReady() const
{
    if (m_derived->itemTexts)
        return true;
    shellTexts();
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    return cached && cached->shellTexts == m_derived->shellTexts
           && cached->fullItems.isSharedWith(m_contents->fullItems);
}

VaultStateLoaded::FilterInputs VaultStateLoaded::filterInputs(bool itemsHere) const
{
    FilterInputs in;
    shellTexts();
    in.shells = m_derived->shellTexts;
    // Lowercased once here, because every text it is compared with is lowercased already.
    in.needle = m_filter.searchQuery.toLower();
    in.showTrash = m_filter.showTrash;
    in.typeFilter = m_filter.typeFilter;
    in.selectedFolderId = m_filter.selectedFolderId;
    in.selectedCollectionId = m_filter.selectedCollectionId;
    in.selectedTags = m_filter.selectedTags;
    in.folders = m_contents->folders;
    in.profile = m_activeProfile;
    if (in.searchesActive() && !itemsHere && !itemTextsReady()) {
        // Hands over the decrypted items and the texts known so far, leaving SearchJob::run to
        // assemble the rest.
        in.assemble = FilterInputs::Assembly{m_contents->fullItems, m_textCache->itemTextById};
    } else if (in.searchesActive()) {
        itemTexts();
        in.items = m_derived->itemTexts;
        const std::optional<TextCache::Search> &last = m_textCache->lastSearch;
        // Whatever contains the longer needle also contains the shorter one, so after "gi" a
        // search for "git" need look only at the earlier picks. Going back to "gi" starts from all
        // shells. Other texts, folders or profile would make the earlier picks incomplete.
        if (last && last->shells == in.shells && last->items == in.items && in.needle.contains(last->needle)
            && last->folders == m_contents->folders && last->profile == m_activeProfile)
            in.narrowFrom = last->picks;
    }
    return in;
}

void VaultStateLoaded::rememberSearch(const FilterInputs &in, const std::vector<qsizetype> &picks) const
{
    // Other passes are not remembered: they apply filters a search ignores, so narrowing from
    // their picks would lose matches.
    if (in.searchesActive())
        m_textCache->lastSearch = TextCache::Search{in.shells,  in.items,
                                                    in.folders, in.profile,
                                                    in.needle,  std::make_shared<const std::vector<qsizetype>>(picks)};
}

const QList<VaultItemShell> &VaultStateLoaded::listOf(const FilterInputs &in, std::vector<qsizetype> picks,
                                                      std::optional<QList<VaultItemShell>> made) const
{
    TextCache &cache = *m_textCache;
    // Keeping the old list when the picks are equal keeps its storage too, which is what
    // filteredFolderGroups checks. A list passed in made is then dropped.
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
    // Without a cancel flag the pass always ends with a value, so it can be dereferenced directly.
    // The picks are remembered before listOf takes them over.
    std::vector<qsizetype> picks = *pickFilteredShells(in, nullptr);
    rememberSearch(in, picks);
    return listOf(in, std::move(picks));
}

// Takes the inputs for the given query from a copy of this state, so run needs nothing from the
// state itself.
VaultStateLoaded::SearchJob VaultStateLoaded::searchJob(const QString &query) const
{
    SearchJob job;
    job.m_query = query;
    job.m_inputs = std::make_shared<const FilterInputs>(copyWith({.searchQuery = query}).filterInputs(false));
    return job;
}

void VaultStateLoaded::SearchJob::run(const std::atomic<bool> &cancelled)
{
    // m_inputs is const, so assembled texts go into a copy. m_used names the inputs the picks
    // really came from, which withSearchResult needs for its comparison.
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

// Returns nothing if the job was cancelled or has not run, or if its inputs no longer agree with
// this state's filter.
std::optional<VaultStateLoaded> VaultStateLoaded::withSearchResult(const SearchJob &job) const
{
    if (!job.m_picks)
        return std::nullopt;
    VaultStateLoaded next = copyWith({.searchQuery = job.m_query});
    const FilterInputs &used = *job.m_used;
    // Texts the pass put together serve every later state with the same shells and items.
    next.shellTexts();
    // Must precede filterInputs, which would otherwise find no item texts and ask for another
    // assembly. The texts are taken over just when they belong to the current shells and items.
    if (used.items && !next.itemTextsReady() && used.items->shellTexts == next.m_derived->shellTexts
        && used.items->fullItems.isSharedWith(next.m_contents->fullItems))
        m_textCache->items = used.items;
    const FilterInputs in = next.filterInputs(false);
    if (!in.sameFilterAs(used))
        return std::nullopt;
    next.rememberSearch(in, *job.m_picks);
    const QList<VaultItemShell> &list = next.listOf(in, *job.m_picks, job.m_list);
    // Fails when listOf kept its earlier list, as the groups then belong to the job's own copy.
    if (job.m_groups && job.m_groups->shells.isSharedWith(list))
        m_textCache->filteredGroups = job.m_groups;
    return next;
}

// Returns indexes into the shells in name order, or nothing if cancelled. Trash matches names
// alone and ignores the profile; a search covers the profile's active shells and ignores type,
// folder, collection and tags; without a needle all of those apply.
std::optional<std::vector<qsizetype>> VaultStateLoaded::pickFilteredShells(const FilterInputs &in,
                                                                           const std::atomic<bool> *cancelled)
{
    // Walking the shells in name order gives the sorted list without sorting per keystroke.
    const ShellTexts &texts = *in.shells;
    const QString &needle = in.needle;
    std::vector<qsizetype> result;
    qsizetype seen = 0;
    const auto isCancelled = [&] {
        // Reads the flag at shells 0, 4096, 8192 and so on. Relaxed order is enough, as no other
        // data depends on the flag.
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
        // Folder names are searched once per pass, leaving a set lookup for each shell.
        QSet<QString> foundFolders;
        for (auto it = folderNames.cbegin(); it != folderNames.cend(); ++it)
            if (it->toLower().contains(needle))
                foundFolders.insert(it.key());
        const auto has = [&](const std::optional<QString> &text) { return text && text->contains(needle); };
        // A needle holding a zero character could match across the separators of a haystack, so it
        // is tried on each text separately.
        const bool plainNeedle = !needle.contains(QChar(0));
        const QStringMatcher matcher(needle);
        const auto contains = [&](const QString &haystack) { return matcher.indexIn(haystack) >= 0; };
        const auto found = [&](qsizetype i) {
            const ItemText *e = items.entries[size_t(i)].get();
            const std::optional<QString> &folderId = texts.shells.at(i).folderId;
            if (plainNeedle) {
                // A decrypted item's haystack already has all its URIs but not its name; the
                // shell's haystack has the name and first URI.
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
        // Earlier picks are in name order too, so narrowing needs no sort.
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
            // An empty selected id means "no folder" and lets through shells whose folder id is
            // absent or empty.
            if (in.selectedFolderId->isEmpty() ? (s.folderId && !s.folderId->isEmpty())
                                               : s.folderId != in.selectedFolderId)
                continue;
        }
        if (in.selectedCollectionId && !s.collectionIds.contains(*in.selectedCollectionId))
            continue;
        // Every selected tag is required: with "work" and "bank" selected, a shell tagged just
        // "work" is left out.
        if (!in.selectedTags.isEmpty()
            && !std::all_of(in.selectedTags.cbegin(), in.selectedTags.cend(),
                            [&](const QString &tag) { return s.tags.contains(tag); }))
            continue;
        result.push_back(i);
    }
    return result;
}
