#pragma once

#include "features/password_health/domain/vault_health_report.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Short (under 8 UTF-16 units), or meeting fewer than three of: a lower-case ASCII letter, an
// upper-case ASCII letter, a digit, any other character, a length of 12 or more.
bool isWeakPassword(const QString &password);

// The passwords used by more than one of the logins (exact, case-sensitive).
QSet<QString> findReusedPasswords(const QList<VaultItem> &logins);

// The logins the report judges: of the vault's decrypted items, the login items with a non-empty
// password, trash included, in their order.
QList<VaultItem> analysedLogins(const QList<VaultItem> &items);

// The distinct passwords of the logins, in order of first appearance.
QStringList distinctPasswords(const QList<VaultItem> &logins);

// Where a breach check stands, for the report built after it.
struct BreachFindings
{
    QHash<QString, bool> compromised; // by password
    int failedLookups = 0;
};

// The report over the analysed logins at `now`; with findings, the result of a breach check.
// Pure: runs on a worker.
VaultHealthReport buildHealthReport(const QList<VaultItem> &logins, const QDateTime &now,
                                    const std::optional<BreachFindings> &findings = std::nullopt);
