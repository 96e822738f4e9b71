#pragma once

#include "features/vault/domain/vault_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One data breach as the server describes it.
struct BreachInfo
{
    QString name;
    QString title;
    QString breachDate; // as received
    qint64 pwnCount = 0;
    QStringList dataClasses;
    bool isSensitive = false;

    // Throws JsonTypeError for a field of the wrong type.
    static BreachInfo fromJson(const QJsonObject &json);
    bool operator==(const BreachInfo &) const = default;
};

// The server's verdict for one address.
struct EmailCheckEntry
{
    bool isCompromised = false;
    QList<BreachInfo> breaches;
};

// A login item whose address was found in breaches.
struct DarkWebMonitoringVaultItem
{
    VaultItem item;
    QString email; // as the server returned it
    QList<BreachInfo> breaches;
};

struct DarkWebMonitoringReport
{
    bool checked = false; // false before any check and after one without a stored token
    QList<DarkWebMonitoringVaultItem> items;
    int checkedCount = 0; // distinct addresses sent by the last check

    int compromisedCount() const { return int(items.size()); }
};
