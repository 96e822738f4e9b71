#pragma once

#include "features/url_safety/domain/url_safety_report.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The logins that carry URIs, in vault order, and their distinct URIs exactly as stored (a URI
// of white space only is left out) in order of first appearance, each with the positions of the
// items that carry it (twice for an item that carries it twice).
struct UriCandidates
{
    QList<VaultItem> items;
    QList<std::pair<QString, QList<qsizetype>>> uris;

    QStringList uriTexts() const;
};
UriCandidates collectUris(const QList<VaultItem> &items);

// The verdicts of the answers' "results" lists, in the order first recorded; a later verdict
// for the same text replaces the earlier one. Throws JsonTypeError for a result of the wrong shape.
QList<UrlCheckEntry> readUrlResults(const QList<QJsonArray> &results);

// The candidate items, in their order, that received at least one unsafe verdict, each with its
// unsafe verdicts in the order the verdicts were first recorded.
QList<UrlSafetyVaultItem> flaggedItems(const UriCandidates &candidates, const QList<UrlCheckEntry> &verdicts);
