/*
 * Turns vault items into the URI texts to check, and the answers back into flagged items.
 * collectUris records each URI with the positions of its items, and flaggedItems follows those
 * positions from an unsafe verdict to the items. The match is by exact text, so a verdict whose
 * url differs from the stored URI in any character reaches no item.
 */
#include "features/url_safety/data/url_safety_check.h"

#include "core/network/json_read.h"

#include <QHash>

QStringList UriCandidates::uriTexts() const
{
    QStringList texts;
    texts.reserve(uris.size());
    for (const auto &entry : uris)
        texts.append(entry.first);
    return texts;
}

UriCandidates collectUris(const QList<VaultItem> &items)
{
    UriCandidates candidates;
    QHash<QString, qsizetype> index;
    for (const VaultItem &item : items) {
        if (item.type != CipherType::Login || !item.login || item.login->uris.isEmpty())
            continue;
        // The item is added before its URIs are looked at, so a login with only blank URIs is
        // still a candidate, one that no position points to.
        const qsizetype position = candidates.items.size();
        candidates.items.append(item);
        for (const QString &uri : item.login->uris) {
            if (uri.trimmed().isEmpty())
                continue;
            // With item 0 holding x and y and item 1 holding x, the result is x with [0, 1] and y
            // with [0].
            auto it = index.constFind(uri);
            if (it == index.cend()) {
                it = index.insert(uri, candidates.uris.size());
                candidates.uris.append({uri, {}});
            }
            candidates.uris[*it].second.append(position);
        }
    }
    return candidates;
}

QList<UrlCheckEntry> readUrlResults(const QList<QJsonArray> &results)
{
    QList<UrlCheckEntry> verdicts;
    QHash<QString, qsizetype> index;
    for (const QJsonArray &list : results) {
        for (const QJsonValue &value : list) {
            const QJsonObject result = JsonRead::object(value, "result");
            UrlCheckEntry entry;
            entry.url = JsonRead::text(result, "url");
            entry.isSafe = JsonRead::flag(result, "isSafe", true);
            const std::optional<QString> threat = JsonRead::optText(result, "threatType");
            // Only an unsafe verdict gets a threat; when it names none, the type is Unknown rather
            // than empty.
            if (!entry.isSafe)
                entry.threatType = urlThreatTypeFromWire(threat.value_or(QString()));
            if (const auto it = index.constFind(entry.url); it != index.cend()) {
                // Replaced in place: x unsafe, y safe, x safe gives x safe, then y safe.
                verdicts[*it] = entry;
            } else {
                index.insert(entry.url, verdicts.size());
                verdicts.append(entry);
            }
        }
    }
    return verdicts;
}

QList<UrlSafetyVaultItem> flaggedItems(const UriCandidates &candidates, const QList<UrlCheckEntry> &verdicts)
{
    // Points into the candidates' own lists, which stay unchanged during this call.
    QHash<QString, const QList<qsizetype> *> positionsOf;
    for (const auto &[uri, positions] : candidates.uris)
        positionsOf.insert(uri, &positions);
    QList<QList<UrlCheckEntry>> flagged(candidates.items.size());
    for (const UrlCheckEntry &entry : verdicts) {
        if (entry.isSafe)
            continue;
        if (const auto it = positionsOf.constFind(entry.url); it != positionsOf.cend()) {
            // A position listed twice, as [0, 0], gives item 0 the same verdict twice.
            for (const qsizetype position : **it)
                flagged[position].append(entry);
        }
    }
    QList<UrlSafetyVaultItem> result;
    for (qsizetype i = 0; i < candidates.items.size(); ++i) {
        if (!flagged.at(i).isEmpty())
            result.append({candidates.items.at(i), flagged.at(i)});
    }
    return result;
}
