#pragma once

#include "features/vault/domain/url_threat_type.h"
#include "features/vault/domain/vault_item.h"

#include <QList>
#include <QString>

#include <optional>

// The server's verdict for one URI; a threat exactly when it is not safe.
struct UrlCheckEntry
{
    QString url; // as the server returned it
    bool isSafe = true;
    std::optional<UrlThreatType> threatType;
    bool operator==(const UrlCheckEntry &) const = default;
};

// A login item with the unsafe verdicts of its URIs.
struct UrlSafetyVaultItem
{
    VaultItem item;
    QList<UrlCheckEntry> entries;
};

struct UrlSafetyReport
{
    bool checked = false; // false before any check and after one without a stored token
    QList<UrlSafetyVaultItem> items;
    int checkedCount = 0; // distinct URIs sent by the last check

    int flaggedCount() const { return int(items.size()); }
    // The first entry for exactly this URI text, when the report is checked.
    std::optional<UrlCheckEntry> entryFor(const QString &url) const;
};

// "MALWARE", "SOCIAL_ENGINEERING", "UNWANTED_SOFTWARE", "HARMFUL_APPLICATION"; anything else
// is an unknown threat.
UrlThreatType urlThreatTypeFromWire(const QString &word);
