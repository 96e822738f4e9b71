#include "features/standalone/domain/standalone_page_merge.h"

#include "features/standalone/domain/standalone_search_text.h"

#include <QSet>

StandaloneMergedPage mergeStandalonePage(const QList<VaultItem> &loaded, const QStringList *loadedTexts,
                                         const StandaloneItemPage &page, const StandalonePageEdits &edits)
{
    StandaloneMergedPage out;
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
        if (known.contains(id))
            continue;
        const auto edit = edits.constFind(id);
        if (edit == edits.cend()) {
            out.items.append(page.items.at(i));
            if (out.withTexts)
                out.searchTexts.append(page.searchTexts.at(i));
        } else if (edit->has_value()) {
            out.items.append(**edit);
            if (out.withTexts)
                out.searchTexts.append(standaloneSearchText(**edit));
        }
    }
    return out;
}
