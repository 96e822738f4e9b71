/*
 * Builds new lists for the local vault from the lists it is given, keeping items, search texts and
 * shells parallel. One function puts a read page behind the loaded items, the other puts freshly
 * written items in front of them. Both copy the shells they are handed and then make the missing
 * ones for the rest of the item list.
 */
#include "features/local_vault/domain/local_page_merge.h"

#include "features/vault/domain/vault_search.h"

#include <QSet>

namespace {

// The callers pass the shell count as `from`, so shell i stays with item i: 200 shells and 350
// items make shells 200 to 349.
void appendShells(QList<VaultItemShell> &shells, const QList<VaultItem> &items, qsizetype from)
{
    for (qsizetype i = from; i < items.size(); ++i)
        shells.append(VaultItemShell::fromItem(items.at(i)));
}

} // namespace

LocalMergedPage mergeLocalPage(const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                               const QList<VaultItemShell> *loadedShells, const LocalItemPage &page,
                               const LocalPageEdits &edits)
{
    LocalMergedPage out;
    // A page whose texts differ from its items in number drops the texts altogether, as they are
    // matched by position.
    out.withTexts = loadedTexts && page.searchTexts.size() == page.items.size();
    // One copy of the loaded items into a list of the final size. The page's items are copied, not
    // moved: a write landing meanwhile makes the caller merge the same page again.
    out.items.reserve(loaded.size() + page.items.size());
    out.items.append(loaded);
    if (out.withTexts) {
        out.searchTexts.reserve(out.items.capacity());
        out.searchTexts.append(*loadedTexts);
    }
    QSet<QString> known;
    known.reserve(loaded.size());
    for (const VaultItem &item : loaded)
        known.insert(item.id);
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        const QString &id = page.items.at(i).id;
        // The listed version wins over the page's row, and edits are not consulted for it.
        if (known.contains(id))
            continue;
        // No entry keeps the item as read, an entry with an item replaces it, text included, and
        // an empty entry (deleted) adds nothing to either list.
        const auto edit = edits.constFind(id);
        if (edit == edits.cend()) {
            out.items.append(page.items.at(i));
            if (out.withTexts)
                out.searchTexts.append(page.searchTexts.at(i));
        } else if (edit->has_value()) {
            out.items.append(**edit);
            if (out.withTexts)
                out.searchTexts.append(VaultSearch::searchTextOf(**edit, VaultSearchRules::localVault()));
        }
    }
    out.shells.reserve(out.items.size());
    if (loadedShells)
        out.shells.append(*loadedShells);
    appendShells(out.shells, out.items, out.shells.size());
    return out;
}

LocalWrittenList joinWrittenItems(const QList<VaultItem> &written, const QStringList &writtenTexts,
                                  const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                                  const QList<VaultItemShell> *loadedShells)
{
    LocalWrittenList out;
    out.items.reserve(written.size() + loaded.size());
    out.shells.reserve(out.items.capacity());
    // Written [a, b] before loaded [c, d] gives [b, a, c, d]; the texts below are reversed the
    // same way.
    for (auto it = written.crbegin(); it != written.crend(); ++it) {
        out.items.append(*it);
        out.shells.append(VaultItemShell::fromItem(*it));
    }
    out.items.append(loaded);
    if (loadedShells)
        out.shells.append(*loadedShells);
    appendShells(out.shells, out.items, out.shells.size());
    if (loadedTexts) {
        QStringList texts;
        texts.reserve(out.items.size());
        for (auto it = writtenTexts.crbegin(); it != writtenTexts.crend(); ++it)
            texts.append(*it);
        texts.append(*loadedTexts);
        out.searchTexts = std::move(texts);
    }
    return out;
}
