#pragma once

#include "features/vault/domain/vault_item.h"

#include <QList>

// The findings for one analysed login.
struct PasswordHealthItem
{
    VaultItem item;
    bool isWeak = false;
    bool isReused = false;
    bool isCompromised = false; // false until a breach check found the password
    bool isExpired = false;
};

// The health of the vault's login passwords. Immutable; the lists and counts are derived from
// `items` on every read, in their order.
struct VaultHealthReport
{
    int totalLogins = 0;
    QList<PasswordHealthItem> items;
    bool compromisedChecked = false;
    // Breach look-ups that failed in the last check. A check with failures is not complete, so
    // the report is then not marked checked and the page says how many could not be checked.
    int failedLookups = 0;

    QList<PasswordHealthItem> weakItems() const;
    QList<PasswordHealthItem> reusedItems() const;
    QList<PasswordHealthItem> expiredItems() const;
    QList<PasswordHealthItem> compromisedItems() const;
    int weakCount() const;
    int reusedCount() const;
    int expiredCount() const;
    int compromisedCount() const;
    // 0 to 100; 100 for a vault without analysed logins.
    int score() const;
};
