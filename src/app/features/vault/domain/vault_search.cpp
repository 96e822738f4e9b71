/*
 * Turns a vault's shells, filter and profile into index picks over the shells, and wraps those
 * picks as lists. shellTexts and itemTexts supply the lower-cased texts, filterInputs gathers them
 * with the filter, pickFilteredShells chooses, and rememberSearch and listOf store the outcome;
 * SearchJob takes the same path with the choosing done on a worker. What one search worked out
 * sits in m_derived, while m_textCache is shared by searches made from one another. Cached texts
 * count as current when they share storage with the contents, not when they are equal. Prepared
 * items go through prepare, run, preparedMap and handOver, in that order.
 */
#include "features/vault/domain/vault_search.h"

#include "features/vault/domain/vault_search_texts.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

// An absent text stays absent rather than becoming an empty one, so later code can still tell a
// missing username or note from a blank one.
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

// With `from`, both searches point at one TextCache, so texts made by either are found by the
// other. Derived is new for every search: nothing worked out for the old filter is taken for the
// new one unless handOver or handOverList puts it there.
VaultSearch::VaultSearch(std::shared_ptr<const VaultContents> contents, VaultFilter filter, ActiveVaultProfile profile,
                         const VaultSearch *from, VaultSearchRules rules, std::optional<QStringList> givenTexts)
    : m_contents(std::move(contents)), m_filter(std::move(filter)), m_rules(rules), m_givenTexts(std::move(givenTexts)),
      m_activeProfile(std::move(profile)), m_derived(std::make_shared<Derived>()),
      m_textCache(from ? from->m_textCache : std::make_shared<TextCache>())
{
}

// A Login item named "Mail" with username "Ann" and nothing else gives "mail", a zero character,
// "ann", a zero character. Lowering the joined text at the end is enough here because no offsets
// into it are kept, unlike in shellTexts.
QString VaultSearch::searchTextOf(const VaultItem &item, const VaultSearchRules &rules)
{
    const QChar end(0);
    QString text = item.name + end;
    if (item.notes)
        text += *item.notes + end;
    if (item.login && (rules.loginDetailsOfAnyType || item.type == CipherType::Login)) {
        if (item.login->username)
            text += *item.login->username + end;
        for (const QString &uri : item.login->uris)
            text += uri + end;
    }
    return text.toLower();
}

// The slow counterpart of searching searchTextOf, for a query that itself holds a zero character.
// It must cover the same fields under the same rules as searchTextOf, or the two kinds of query
// would search different things. The needle must already be lower-cased.
bool VaultSearch::fieldByField(const VaultItem &item, const QString &needle, const VaultSearchRules &rules)
{
    if (item.name.toLower().contains(needle) || (item.notes && item.notes->toLower().contains(needle)))
        return true;
    if (item.login && (rules.loginDetailsOfAnyType || item.type == CipherType::Login)) {
        if (item.login->username && item.login->username->toLower().contains(needle))
            return true;
        for (const QString &uri : item.login->uris)
            if (uri.toLower().contains(needle))
                return true;
    }
    return false;
}

// Listing by name needs the lower-cased names to sort by, so a vault listed by name needs its
// texts even without a query.
bool VaultSearch::listsWithoutTexts() const
{
    return !m_rules.byName && m_filter.searchQuery.isEmpty();
}

VaultSearch::PreparedItems VaultSearch::prepare(QList<std::shared_ptr<const VaultItem>> items, bool listedOnly) const
{
    PreparedItems p;
    if (listedOnly) {
        // Looking every item up among a big vault's shells takes longer than a frame: the
        // worker does it, over the shells as they are now.
        shellTexts();
        // This shares the ShellTexts object itself, not a copy. Its index is made on first use,
        // and two threads must not both be making it, hence the call on the next line.
        p.m_listing = m_derived->shellTexts;
        p.m_listing->indexesById(); // made here: the worker only reads it
    }
    // Kept so that preparedMap can later tell whether the contents are still these. Holding the
    // list also keeps its storage alive, so a newer list cannot end up at the same place in memory
    // and pass for this one.
    p.m_shells = m_contents->shells;
    p.m_base = m_contents->fullItems;
    // Search texts that were current for this state stay current for the next one with only
    // the new items' entries replaced, rather than being looked up again for every shell.
    // Without decrypted items, they are the new items' alone. Made on the worker, they are
    // ready when the first search comes.
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    if (cached && cached->fullItems.isSharedWith(m_contents->fullItems)
        && cached->shellTexts->shells.isSharedWith(m_contents->shells))
        p.m_baseTexts = cached;
    if (p.m_baseTexts) {
        p.m_shellTexts = p.m_baseTexts->shellTexts;
    } else if (m_contents->fullItems.isEmpty()) {
        shellTexts();
        p.m_shellTexts = m_derived->shellTexts;
    }
    if (p.m_shellTexts)
        p.m_shellTexts->indexesById(); // made here: the worker only reads it
    // Stays empty when nobody has read fullItemOrder on this search; run then makes no order, and
    // the next search sorts one if asked.
    p.m_baseOrder = m_derived->fullItemOrder;
    // Taken even when these texts are not current for the contents. They serve as candidates by
    // id, and run checks each against its item with isTextOf before reusing it.
    p.m_knownItems = m_textCache->items;
    if (p.m_knownItems)
        p.m_knownItems->shellTexts->indexesById(); // made here: the worker only reads it
    p.m_knownById = m_textCache->itemTextById;
    p.m_items = std::move(items);
    return p;
}

void VaultSearch::PreparedItems::run()
{
    if (m_listing) {
        // An id may stand in several shells, so the index is a multi-hash. Equal keys are adjacent
        // when iterating, which is why the walk stops at the first other key. One shell with the
        // item's revision is enough to keep the item.
        const QMultiHash<QString, qsizetype> &indexes = m_listing->indexesById();
        m_items.removeIf([&](const std::shared_ptr<const VaultItem> &item) {
            for (auto it = indexes.constFind(item->id); it != indexes.cend() && it.key() == item->id; ++it)
                if (m_listing->shells.at(*it).revisionDate == item->revisionDate)
                    return false;
            return true;
        });
    }
    m_map = m_base;
    m_texts.reserve(m_items.size());
    // An id given twice is added once to m_added, since the map already holds it the second time.
    // With "a" and "b" held, the items b, c, c give m_added = [c]. m_texts still gets one text per
    // item, so both lists keep the same indexes.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const VaultItem &item = *m_items.at(i);
        if (!m_map.contains(item.id))
            m_added.append(item.id);
        m_map.insert(item.id, m_items.at(i));
        std::shared_ptr<const ItemText> known = knownText(m_knownItems.get(), m_knownById, item.id);
        // A known text is reused only if it was made from the same source texts; an edited
        // username or note leads to a new one.
        m_texts.append(known && isTextOf(*known, item) ? std::move(known) : makeItemText(item));
    }
    // An order already asked for (the tray reads it after every change) grows by the new ids
    // instead of being sorted again.
    if (m_baseOrder)
        m_order = *m_baseOrder + m_added;
    if (m_shellTexts) {
        // From current texts, the copy keeps the entries of untouched items and only those of the
        // new items are replaced below. Without them, entries start out empty, one per shell, and
        // an empty entry means the shell has no decrypted item.
        auto t = m_baseTexts ? std::make_shared<ItemTexts>(*m_baseTexts) : std::make_shared<ItemTexts>();
        if (!m_baseTexts) {
            t->shellTexts = m_shellTexts;
            t->entries.resize(size_t(m_shellTexts->shells.size()));
        }
        t->fullItems = m_map;
        const QMultiHash<QString, qsizetype> &indexes = m_shellTexts->indexesById();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QString &id = m_items.at(i)->id;
            // Each shell with this id gets the text, and an item without a shell gets no entry. If
            // an id came twice in m_items, the later text overwrites the earlier.
            for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
                t->entries.set(size_t(*it), m_texts.at(i));
        }
        m_itemTexts = t;
    }
    // Set last, so preparedMap refuses items whose run has not finished. It is a plain bool: the
    // object has to be handed back to the UI thread after run, not watched while run is going.
    m_done = true;
}

// Compares storage, not contents: a sync that produced equal but separately built shells or items
// also yields nothing, and the caller has to prepare again. The check costs the same however big
// the vault is.
std::optional<VaultItemMap> VaultSearch::preparedMap(const PreparedItems &p) const
{
    if (!p.m_done || !m_contents->fullItems.isSharedWith(p.m_base) || !m_contents->shells.isSharedWith(p.m_shells))
        return std::nullopt;
    return p.m_map;
}

// Checks nothing itself, yet writes to the cache shared by the searches. It belongs after
// preparedMap has given a map, with `next` being the search over the contents made from that map.
void VaultSearch::handOver(const PreparedItems &p, const VaultSearch &next) const
{
    // The order may have been read between prepare and now. Then the prepared items carry none,
    // and the new ids are appended here to the order this search has.
    if (m_derived->fullItemOrder)
        next.m_derived->fullItemOrder = p.m_order ? *p.m_order : *m_derived->fullItemOrder + p.m_added;
    // Without a search, decrypted items change nothing the list filters on: the list stays.
    if (m_filter.searchQuery.isEmpty() && m_derived->filtered)
        next.m_derived->filtered = m_derived->filtered;
    // These texts already hold the new items' entries, so nothing needs to go into the by-id
    // store, and the previous texts are released once no search or job holds them.
    if (p.m_itemTexts) {
        m_textCache->items = p.m_itemTexts;
        return;
    }
    // No texts laid out by the shells carry the items' texts: they are kept by id.
    QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
    for (qsizetype i = 0; i < p.m_items.size(); ++i)
        byId.insert(p.m_items.at(i)->id, p.m_texts.at(i));
}

void VaultSearch::handOverList(const VaultSearch &next) const
{
    if (m_filter.searchQuery.isEmpty() && m_derived->filtered)
        next.m_derived->filtered = m_derived->filtered;
}

const VaultShellList &VaultSearch::activeShells() const
{
    return shellViews().active;
}

const VaultShellList &VaultSearch::trashedShells() const
{
    return shellViews().trashed;
}

void VaultSearch::prepareViews() const
{
    filteredShells();
    allTags();
    shellCounts();
    // Set by allTags and shellCounts above, even when the filtered list was handed over ready and
    // filteredShells never touched the texts. Both ask for the full texts, so the index is made on
    // that object and not on a light one about to be replaced.
    m_derived->shellTexts->indexesById();
}

bool VaultSearch::listsRevision(const QString &id, const QDateTime &revisionDate) const
{
    shellTexts();
    const QMultiHash<QString, qsizetype> &indexes = m_derived->shellTexts->indexesById();
    for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
        if (m_derived->shellTexts->shells.at(*it).revisionDate == revisionDate)
            return true;
    return false;
}

// Tags found only on deleted shells are left out. The list is kept with the shell texts, so
// searches sharing those texts share the tags, whatever their filters.
const QStringList &VaultSearch::allTags() const
{
    const ShellTexts &texts = shellTexts();
    if (!texts.tags) {
        QSet<QString> tags;
        for (const VaultItemShell &s : texts.shells) {
            if (s.deletedDate)
                continue;
            for (const QString &tag : s.tags)
                tags.insert(tag);
        }
        QStringList list(tags.cbegin(), tags.cend());
        // Plain QString order goes by character code, so "Zoo" comes before "apple". Going through
        // the set first removes repeats, but leaves the tags in no useful order.
        std::sort(list.begin(), list.end());
        m_derived->shellTexts->tags = list;
    }
    return *texts.tags;
}

const QStringList &VaultSearch::fullItemOrder() const
{
    if (!m_derived->fullItemOrder)
        m_derived->fullItemOrder = m_contents->fullItems.idsInOrder();
    return *m_derived->fullItemOrder;
}

// Asks for the full texts, so reading the counts first also makes the texts a query will need.
// `texts` refers to the object m_derived->shellTexts points at, which is why the value written
// there can be returned through it.
std::shared_ptr<const VaultShellCounts> VaultSearch::shellCounts() const
{
    const ShellTexts &texts = shellTexts();
    if (!texts.counts)
        m_derived->shellTexts->counts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(texts.shells));
    return texts.counts;
}

// Looks first at what this search holds, then at the shared cache. A light form is made when none
// is current and no texts are wanted; a current light form is kept as long as none are wanted, and
// replaced by a full one when they are. Full texts that are current serve both kinds of request.
const VaultSearch::ShellTexts &VaultSearch::shellTexts(bool withTexts) const
{
    if (m_derived->shellTexts && (m_derived->shellTexts->textsMade || !withTexts))
        return *m_derived->shellTexts;
    std::shared_ptr<ShellTexts> &cached = m_textCache->shells;
    const bool current = cached && cached->shells.isSharedWith(m_contents->shells);
    if (current && !cached->textsMade && !withTexts) {
        // Stays the light one: a list in stored order without a query reads the shells alone.
    } else if (!withTexts && !current) {
        auto t = std::make_shared<ShellTexts>();
        t->shells = m_contents->shells;
        // A new object is put in the cache instead of changing the old one, because another search
        // or a running job may still hold that one and rely on its shells and texts matching.
        t->textsMade = false;
        cached = t;
    } else if (m_rules.itemsAtHand && (!current || !cached->textsMade)) {
        cached = makeAtHandTexts();
    } else if (!current || !cached->textsMade) {
        auto t = std::make_shared<ShellTexts>();
        t->shells = m_contents->shells;
        t->haystacks.reserve(m_contents->shells.size());
        t->lowerNames.reserve(m_contents->shells.size());
        t->lowerFirstUris.reserve(m_contents->shells.size());
        t->byName.reserve(m_contents->shells.size());
        for (qsizetype i = 0; i < m_contents->shells.size(); ++i) {
            const VaultItemShell &s = m_contents->shells[i];
            // Lower-cased apart: a text may change its length when lowered.
            const QString name = s.name.toLower();
            // A shell without a first URI adds an empty text here, so its haystack ends in two
            // zero characters. lowerFirstUris still records it as absent.
            const QString uri = s.firstUri ? s.firstUri->toLower() : QString();
            QString haystack;
            haystack.reserve(name.size() + uri.size() + 2);
            haystack.append(name).append(QChar(0)).append(uri).append(QChar(0));
            t->haystacks.append(std::move(haystack));
            // The views below point into the characters owned by the list's last string. Those
            // stay in place if the list grows, since moving a QString does not move its buffer,
            // but changing a haystack later would leave its views dangling.
            const QStringView whole(t->haystacks.last());
            // For the name "Mail" and URI "x.org" the haystack has 4 + 1 + 5 + 1 = 11 characters:
            // the name is the first 4, and the URI is the 5 starting at index 5, just after the
            // separator.
            t->lowerNames.append(whole.first(name.size()));
            if (s.firstUri)
                t->lowerFirstUris.append(whole.sliced(name.size() + 1, uri.size()));
            else
                t->lowerFirstUris.append(std::nullopt);
            t->byName.push_back(i);
        }
        // Sorts indexes, not shells, so every other list here keeps its positions. Stable, so
        // equal names stay in stored order: "b", "A", "a" give byName = 1, 2, 0.
        std::stable_sort(t->byName.begin(), t->byName.end(),
                         [&](qsizetype a, qsizetype b) { return t->lowerNames[a] < t->lowerNames[b]; });
        t->counts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(m_contents->shells));
        cached = t;
    }
    m_derived->shellTexts = cached;
    return *cached;
}

// Leaves byName and the lower-cased names unfilled. Rules with itemsAtHand must therefore not set
// byName: the walk in pickFilteredShells would go over an empty order and list nothing. The trash
// search there reads the shells' own names for the same reason.
std::shared_ptr<VaultSearch::ShellTexts> VaultSearch::makeAtHandTexts() const
{
    auto t = std::make_shared<ShellTexts>();
    const QList<VaultItemShell> &shells = m_contents->shells;
    t->shells = shells;
    // The length is the one thing checked. Texts in another order than the shells would be
    // accepted and make queries find the wrong items, so the caller must keep them aligned. With
    // another length they are ignored and made here.
    if (m_givenTexts && m_givenTexts->size() == shells.size()) {
        t->haystacks = *m_givenTexts;
    } else {
        t->haystacks.reserve(shells.size());
        for (const VaultItemShell &s : shells) {
            const auto item = m_contents->fullItems.constFind(s.id);
            // A shell whose item is not there is found by its name alone.
            t->haystacks.append(item != m_contents->fullItems.cend() ? searchTextOf(*item, m_rules)
                                                                     : (s.name + QChar(0)).toLower());
        }
    }
    // The counts are made when first read (shellCounts), the active and trashed lists only when
    // asked for (shellViews): a search key needs none of them.
    return t;
}

const VaultSearch::ShellTexts &VaultSearch::shellViews() const
{
    const ShellTexts &texts = shellTexts();
    if (texts.listsMade)
        return texts;
    // The same object as `texts`, reached through the pointer that allows writing. The lists are
    // stored there, so other searches over these shells find them made.
    ShellTexts &t = *m_derived->shellTexts;
    auto active = std::make_shared<VaultShellList::Picks>();
    auto trashed = std::make_shared<VaultShellList::Picks>();
    // Walking upwards keeps both lists in stored order, also for a vault whose filtered list goes
    // by name. With the second of three shells deleted, active gets 0 and 2, trashed gets 1.
    for (qsizetype i = 0; i < t.shells.size(); ++i)
        (t.shells.at(i).deletedDate ? trashed : active)->push_back(i);
    t.active = VaultShellList(t.shells, std::move(active));
    t.trashed = VaultShellList(t.shells, std::move(trashed));
    shellCounts();
    t.listsMade = true;
    return t;
}

namespace {

// An absent and an empty text differ. Shared storage settles the usual case without comparing
// characters; copies with storage of their own are compared in full.
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || a->isSharedWith(*b) || *a == *b);
}

} // namespace

namespace {

// Borrows the username and URIs by reference, so it must not outlive the item it was made from.
struct LoginTexts
{
    bool login = false;
    const std::optional<QString> &username;
    const QStringList &uris;
};

LoginTexts loginTextsOf(const VaultItem &item)
{
    // Static so that the references returned for an item that is not a login still point at
    // something after the call.
    static const std::optional<QString> noText;
    static const QStringList noUris;
    // Both the type and the login details are required here, whatever loginDetailsOfAnyType says:
    // these texts serve the search that does not have its items at hand.
    const bool login = item.type == CipherType::Login && item.login;
    return {login, login ? item.login->username : noText, login ? item.login->uris : noUris};
}

} // namespace

// Goes by the source texts, not the revision: an item decrypted again with the same texts keeps
// its lower-cased ones. The name is not compared because makeItemText stores none; names are
// searched through the shells.
bool VaultSearch::isTextOf(const ItemText &text, const VaultItem &item)
{
    const LoginTexts l = loginTextsOf(item);
    return text.login == l.login && sameText(text.sourceUsername, l.username)
           && (text.sourceUris.isSharedWith(l.uris) || text.sourceUris == l.uris)
           && sameText(text.sourceNotes, item.notes);
}

std::shared_ptr<const VaultSearch::ItemText> VaultSearch::makeItemText(const VaultItem &item)
{
    const LoginTexts l = loginTextsOf(item);
    auto t = std::make_shared<ItemText>();
    t->login = l.login;
    // The originals are kept beside the lowered forms so that isTextOf can later compare an item
    // without lowering anything. Qt shares the strings' storage, so this copies no characters.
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
    // Username "Ann" and notes "PIN" give "ann", a zero character, "pin", a zero character. The
    // separator keeps a query such as "np" from matching across the two.
    if (t->notes)
        t->haystack += *t->notes + QChar(0);
    return t;
}

// Returns a candidate: the id matches, but the text may come from an older form of the item, so
// callers check it with isTextOf. An empty entry for one shell does not end the search, as another
// shell with the same id or the by-id store may have it.
std::shared_ptr<const VaultSearch::ItemText> VaultSearch::knownText(
    const ItemTexts *items, const QHash<QString, std::shared_ptr<const ItemText>> &byId, const QString &id)
{
    if (items) {
        const QMultiHash<QString, qsizetype> &indexes = items->shellTexts->indexesById();
        for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
            if (const std::shared_ptr<const ItemText> &text = items->entries[size_t(*it)])
                return text;
    }
    return byId.value(id);
}

// Writes a newly made text to the shared cache, so it belongs to the UI thread. A worker uses
// assembleItemTexts, which does the same lookup but stores nothing outside its result.
std::shared_ptr<const VaultSearch::ItemText> VaultSearch::itemText(const VaultItem &item) const
{
    std::shared_ptr<const ItemText> known = knownText(m_textCache->items.get(), m_textCache->itemTextById, item.id);
    if (known && isTextOf(*known, item))
        return known;
    std::shared_ptr<const ItemText> made = makeItemText(item);
    m_textCache->itemTextById.insert(item.id, made);
    return made;
}

std::shared_ptr<const VaultSearch::ItemTexts> VaultSearch::assembleItemTexts(
    const std::shared_ptr<ShellTexts> &shells, const VaultItemMap &fullItems, const ItemTexts *knownItems,
    const QHash<QString, std::shared_ptr<const ItemText>> &knownById)
{
    auto t = std::make_shared<ItemTexts>();
    t->shellTexts = shells;
    t->fullItems = fullItems;
    const QList<VaultItemShell> &list = shells->shells;
    t->entries.resize(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A shell without a decrypted item keeps its empty entry, and pickFilteredShells then
        // falls back to that shell's name and first URI.
        const auto full = fullItems.constFind(list.at(i).id);
        if (full == fullItems.cend())
            continue;
        std::shared_ptr<const ItemText> text = knownText(knownItems, knownById, full.key());
        t->entries.set(size_t(i), text && isTextOf(*text, *full) ? std::move(text) : makeItemText(*full));
    }
    return t;
}

const VaultSearch::ItemTexts &VaultSearch::itemTexts() const
{
    if (m_derived->itemTexts)
        return *m_derived->itemTexts;
    shellTexts();
    const std::shared_ptr<ShellTexts> &shells = m_derived->shellTexts;
    std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    if (!cached || cached->shellTexts != shells || !cached->fullItems.isSharedWith(m_contents->fullItems)) {
        QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
        // Items no longer held would otherwise pile up over many syncs.
        if (byId.size() > 2 * m_contents->fullItems.size() + 64) {
            // Reached when more than twice the held items plus 64 texts are stored: with 100
            // items, from 265 on. Just the texts of ids still held are carried over, so at most
            // 100 remain and the next clearing is some way off.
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
        // Replaced only after the loop: `cached` is the shared cache's own pointer, and itemText
        // looks up the former texts through it. Swapping earlier would hide them and have them
        // lowered again.
        cached = t;
    }
    m_derived->itemTexts = cached;
    return *cached;
}

const VaultShellList &VaultSearch::filteredShells() const
{
    if (!m_derived->filtered)
        m_derived->filtered = computeFilteredShells();
    return *m_derived->filtered;
}

// The groups hold for one particular list, so they are returned only while the current filtered
// list shares its storage with theirs. Asking may work out the filtered list first.
std::shared_ptr<const FolderGroups> VaultSearch::filteredFolderGroups() const
{
    const std::shared_ptr<const FolderGroups> &groups = m_textCache->filteredGroups;
    return groups && groups->shells.isSharedWith(filteredShells()) ? groups : nullptr;
}

namespace {

// The tests run in order. A shell of an organization is judged by includeOrgs alone, even if it is
// also in a folder; an empty folder id counts as no folder; without a profile everything passes.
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

// With the items at hand, the shells' haystacks already hold the items' texts, so there is nothing
// to wait for. Otherwise the texts must have been laid out by this very ShellTexts object, since
// their entries are found by its positions.
bool VaultSearch::itemTextsReady() const
{
    if (m_derived->itemTexts || m_rules.itemsAtHand)
        return true;
    shellTexts();
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    return cached && cached->shellTexts == m_derived->shellTexts
           && cached->fullItems.isSharedWith(m_contents->fullItems);
}

VaultSearch::FilterInputs VaultSearch::filterInputs(bool itemsHere) const
{
    FilterInputs in;
    shellTexts(!listsWithoutTexts());
    in.shells = m_derived->shellTexts;
    in.needle = m_filter.searchQuery.toLower();
    in.rules = m_rules;
    in.showTrash = m_filter.showTrash;
    in.typeFilter = m_filter.typeFilter;
    in.selectedFolderId = m_filter.selectedFolderId;
    in.selectedCollectionId = m_filter.selectedCollectionId;
    in.selectedTags = m_filter.selectedTags;
    in.folders = m_contents->folders;
    in.profile = m_activeProfile;
    if (in.searchesActive() && !itemsHere && !itemTextsReady()) {
        // Freezes what assembleItemTexts will read, so that lowering the items' texts happens in
        // run and not on the UI thread. `items` stays unset until then, and no earlier search is
        // narrowed.
        in.assemble = FilterInputs::Assembly{m_contents->fullItems, m_textCache->items, m_textCache->itemTextById};
        if (in.assemble->knownItems)
            in.assemble->knownItems->shellTexts->indexesById(); // made here: the worker only reads it
    } else if (in.searchesActive()) {
        if (m_rules.itemsAtHand) {
            in.atHand = m_contents->fullItems;
        } else {
            itemTexts();
            in.items = m_derived->itemTexts;
        }
        // Anything containing the longer needle also contains the shorter one within it. Typing
        // "bank" after "ban" can thus go over the picks of "ban", while deleting back to "ba"
        // walks the shells again.
        const std::optional<TextCache::Search> &last = m_textCache->lastSearch;
        if (last && last->shells == in.shells && last->items == in.items && in.needle.contains(last->needle)
            && last->folders == m_contents->folders && last->profile == m_activeProfile
            && (!m_rules.queryWithinFilter
                || (last->typeFilter == in.typeFilter && last->selectedFolderId == in.selectedFolderId)))
            in.narrowFrom = last->picks;
    }
    return in;
}

void VaultSearch::rememberSearch(const FilterInputs &in, const std::vector<qsizetype> &picks) const
{
    if (in.searchesActive())
        m_textCache->lastSearch = TextCache::Search{
            in.shells, in.items,      in.folders,          in.profile,
            in.needle, in.typeFilter, in.selectedFolderId, std::make_shared<const std::vector<qsizetype>>(picks)};
}

const VaultShellList &VaultSearch::listOf(const FilterInputs &in, std::vector<qsizetype> picks,
                                          std::optional<VaultShellList> made) const
{
    TextCache &cache = *m_textCache;
    // When the picks come out the same, the former list stays, storage included. If "ban" and
    // "bank" find the same items, isSharedWith still holds between the two lists, and folder
    // groups made for the first remain usable.
    if (cache.filteredFrom != in.shells || !cache.filteredPicks || *cache.filteredPicks != picks) {
        auto shared = std::make_shared<const VaultShellList::Picks>(std::move(picks));
        // In stored order, a list of every shell is the shells as they are.
        if (!made && !in.rules.byName && qsizetype(shared->size()) == in.shells->shells.size())
            made = VaultShellList(in.shells->shells);
        if (!made)
            made = VaultShellList(in.shells->shells, shared);
        cache.filteredFrom = in.shells;
        cache.filteredPicks = std::move(shared);
        cache.filtered = std::move(*made);
    }
    m_derived->filtered = cache.filtered;
    return *m_derived->filtered;
}

VaultShellList VaultSearch::computeFilteredShells() const
{
    const FilterInputs in = filterInputs();
    // Without a cancel flag the pass cannot be cancelled, so there is a result to take.
    std::vector<qsizetype> picks = *pickFilteredShells(in, nullptr);
    rememberSearch(in, picks);
    return listOf(in, std::move(picks));
}

// `query` is just carried along for the caller to read back. The needle comes from this search's
// own filter, so the job has to be made on the search that has that query.
VaultSearch::SearchJob VaultSearch::job(const QString &query) const
{
    SearchJob job;
    job.m_query = query;
    job.m_inputs = std::make_shared<const FilterInputs>(filterInputs(false));
    return job;
}

void VaultSearch::SearchJob::run(const std::atomic<bool> &cancelled)
{
    m_used = m_inputs;
    if (m_inputs->assemble) {
        // The frozen inputs are const and shared, so the texts go into a copy, and m_used names
        // whichever inputs the pass really read. Cancelling is not looked at while the texts are
        // made, only in the pass after it.
        auto in = std::make_shared<FilterInputs>(*m_inputs);
        in->items = assembleItemTexts(in->shells, in->assemble->fullItems, in->assemble->knownItems.get(),
                                      in->assemble->knownById);
        in->assemble.reset();
        m_used = in;
    }
    m_picks = pickFilteredShells(*m_used, &cancelled);
    if (!m_picks)
        return;
    // Copies the picks, because takeResult still needs m_picks to compare and remember them.
    m_list = VaultShellList(m_used->shells->shells, std::make_shared<const VaultShellList::Picks>(*m_picks));
    m_groups = std::make_shared<const FolderGroups>(folderGroupsOf(m_list));
}

bool VaultSearch::takeResult(const SearchJob &job) const
{
    if (!job.m_picks)
        return false;
    const FilterInputs &used = *job.m_used;
    // Texts the pass put together serve every later search with the same shells and items.
    shellTexts();
    // Done before the filter is compared: even if the query has moved on, the texts made on the
    // worker are kept, provided they were made from these shells and items.
    if (used.items && !itemTextsReady() && used.items->shellTexts == m_derived->shellTexts
        && used.items->fullItems.isSharedWith(m_contents->fullItems))
        m_textCache->items = used.items;
    const FilterInputs in = filterInputs(false);
    if (!in.sameFilterAs(used))
        return false;
    rememberSearch(in, *job.m_picks);
    const VaultShellList &list = listOf(in, *job.m_picks, job.m_list);
    // listOf may have kept an earlier list with the same picks instead of the job's. The job's
    // groups are then not taken, as they belong to other storage.
    if (job.m_groups && job.m_groups->shells.isSharedWith(list))
        m_textCache->filteredGroups = job.m_groups;
    return true;
}

// Reads nothing but `in` and the cancel flag, which lets it run on any thread. It has three
// separate ways: the trash, a query, and a plain list. A cancelled pass gives no result at all,
// not a partial one.
std::optional<std::vector<qsizetype>> VaultSearch::pickFilteredShells(const FilterInputs &in,
                                                                      const std::atomic<bool> *cancelled)
{
    const ShellTexts &texts = *in.shells;
    const QString &needle = in.needle;
    const VaultSearchRules &rules = in.rules;
    std::vector<qsizetype> result;
    qsizetype seen = 0;
    const auto isCancelled = [&] {
        // The counter is tested before it is raised, so the flag is read at the first shell and
        // then every 4096: for 10000 shells at 0, 4096 and 8192. Relaxed order is enough, as no
        // other data is read on the strength of the flag.
        return cancelled && seen++ % kCancelCheckEvery == 0 && cancelled->load(std::memory_order_relaxed);
    };
    // Walking the shells in name order gives the sorted list without sorting per keystroke; a
    // vault in stored order walks them as they stand. False once cancelled.
    const auto walk = [&](const auto &visit) {
        if (rules.byName) {
            for (qsizetype i : texts.byName) {
                if (isCancelled())
                    return false;
                visit(i);
            }
        } else {
            for (qsizetype i = 0; i < texts.shells.size(); ++i) {
                if (isCancelled())
                    return false;
                visit(i);
            }
        }
        return true;
    };
    const auto chosen = [&](const VaultItemShell &s) {
        if (in.typeFilter && s.type != *in.typeFilter)
            return false;
        // An empty selected folder id asks for the shells in no folder, whether theirs is absent
        // or empty. Without a selected folder, neither is tested.
        if (in.selectedFolderId) {
            if (in.selectedFolderId->isEmpty() ? (s.folderId && !s.folderId->isEmpty())
                                               : s.folderId != in.selectedFolderId)
                return false;
        }
        if (in.selectedCollectionId && !s.collectionIds.contains(*in.selectedCollectionId))
            return false;
        // A shell must carry all the selected tags, not just one of them.
        return in.selectedTags.isEmpty()
               || std::all_of(in.selectedTags.cbegin(), in.selectedTags.cend(),
                              [&](const QString &tag) { return s.tags.contains(tag); });
    };

    // The trash looks at the deletion date and the name alone: neither the type, folder and tags
    // chosen nor the profile narrow it.
    if (in.showTrash) {
        const auto nameHas = [&](qsizetype i) {
            return rules.itemsAtHand ? texts.shells.at(i).name.toLower().contains(needle)
                                     : texts.lowerNames.at(i).contains(needle);
        };
        if (!walk([&](qsizetype i) {
                if (texts.shells.at(i).deletedDate && (needle.isEmpty() || nameHas(i)))
                    result.push_back(i);
            }))
            return std::nullopt;
        return result;
    }

    if (!needle.isEmpty()) {
        // A folder id names the first or the last folder listed with it, as the vault's rules say.
        QHash<QString, QString> folderNames;
        for (const VaultFolder &f : in.folders)
            if (!rules.firstFolderName || !folderNames.contains(f.id))
                folderNames.insert(f.id, f.name);
        // A folder whose name matches brings in its shells even if none of their own texts match.
        // Matching the names once here leaves a hash lookup per shell.
        QSet<QString> foundFolders;
        for (auto it = folderNames.cbegin(); it != folderNames.cend(); ++it)
            if (it->toLower().contains(needle))
                foundFolders.insert(it.key());
        const auto has = [&](const auto &text) { return text && text->contains(needle); };
        const bool plainNeedle = !needle.contains(QChar(0));
        // Prepared once for the whole pass. It compares exactly, which works because the needle
        // and the haystacks are both lower-cased.
        const QStringMatcher matcher(needle);
        const auto contains = [&](QStringView haystack) { return matcher.indexIn(haystack) >= 0; };
        // The separator in a query would match across two texts: such a query compares field by
        // field.
        const auto textFound = [&](qsizetype i) {
            if (rules.itemsAtHand) {
                if (plainNeedle)
                    return contains(texts.haystacks.at(i));
                const auto item = in.atHand.constFind(texts.shells.at(i).id);
                return item != in.atHand.cend() && fieldByField(*item, needle, rules);
            }
            const ItemText *e = in.items->entries[size_t(i)].get();
            // The item's haystack holds no name, so the shell's lowered name is searched beside
            // it. Without a decrypted item, the shell's haystack gives the name and first URI.
            if (plainNeedle)
                return e ? contains(texts.lowerNames.at(i)) || contains(e->haystack) : contains(texts.haystacks.at(i));
            if (texts.lowerNames.at(i).contains(needle))
                return true;
            if (!e)
                return has(texts.lowerFirstUris.at(i));
            if (e->login) {
                if (has(e->username))
                    return true;
                for (const QString &uri : e->uris)
                    if (uri.contains(needle))
                        return true;
            }
            return has(e->notes);
        };
        const auto found = [&](qsizetype i) {
            const std::optional<QString> &folderId = texts.shells.at(i).folderId;
            return textFound(i) || (!foundFolders.isEmpty() && folderId && foundFolders.contains(*folderId));
        };
        // Unless queries stay within the filter, a query ignores the type, folder, collection and
        // tags chosen. Deleted shells and those outside the profile are left out either way.
        const auto listable = [&](const VaultItemShell &s) {
            return !s.deletedDate && matchesProfile(in.profile, s) && (!rules.queryWithinFilter || chosen(s));
        };
        const auto pick = [&](qsizetype i) {
            const VaultItemShell &s = texts.shells.at(i);
            // With the items at hand the text is read first: most items fail it, and then their
            // shells, a cold pass over memory of their own, are not read at all.
            if (rules.itemsAtHand ? found(i) && listable(s) : listable(s) && found(i))
                result.push_back(i);
        };
        // Repeats the test of `pick` with its calls opened up. A change to what counts as found or
        // listable has to be made in both places, or a first key and a narrowed one would
        // disagree.
        if (rules.itemsAtHand && plainNeedle && !in.narrowFrom) {
            // A key over a vault whose items are at hand: one tight pass over its texts.
            for (qsizetype i = 0; i < texts.haystacks.size(); ++i) {
                if (isCancelled())
                    return std::nullopt;
                const std::optional<QString> &folderId = texts.shells.at(i).folderId;
                if ((contains(texts.haystacks.at(i))
                     || (!foundFolders.isEmpty() && folderId && foundFolders.contains(*folderId)))
                    && listable(texts.shells.at(i)))
                    result.push_back(i);
            }
            return result;
        }
        // The earlier picks are already in list order, so taking a part of them in turn keeps the
        // result sorted without another walk.
        if (in.narrowFrom) {
            for (qsizetype i : *in.narrowFrom) {
                if (isCancelled())
                    return std::nullopt;
                pick(i);
            }
        } else if (!walk(pick)) {
            return std::nullopt;
        }
        return result;
    }

    if (!walk([&](qsizetype i) {
            const VaultItemShell &s = texts.shells.at(i);
            if (!s.deletedDate && matchesProfile(in.profile, s) && chosen(s))
                result.push_back(i);
        }))
        return std::nullopt;
    return result;
}
