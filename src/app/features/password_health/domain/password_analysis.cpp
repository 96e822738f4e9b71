/*
 * Narrows a vault's items down to logins with a password and judges them by weakness, reuse,
 * expiry and optional breach findings. analysedLogins has to come first, because the other list
 * functions read the password without checking that it exists. buildHealthReport finds the reused
 * passwords once over the whole list, then makes one entry per login in the same order.
 */
#include "features/password_health/domain/password_analysis.h"

namespace {

// Dereferences login and password unchecked. The returned reference points into the item and is
// valid only as long as the item is.
const QString &passwordOf(const VaultItem &login)
{
    return *login.login->password;
}

} // namespace

bool isWeakPassword(const QString &password)
{
    if (password.size() < 8)
        return true;
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= 'A' && u <= 'Z')
            upper = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else
            other = true;
    }
    // Each kind counts once, however often it occurs. "abcdefgh1" meets two (lower case, digit)
    // and is weak; "abcdefghijk1" has 12 characters, meets three and is not.
    const int met = int(lower) + int(upper) + int(digit) + int(other) + int(password.size() >= 12);
    return met < 3;
}

QSet<QString> findReusedPasswords(const QList<VaultItem> &logins)
{
    QHash<QString, int> counts;
    counts.reserve(logins.size());
    for (const VaultItem &login : logins)
        ++counts[passwordOf(login)];
    QSet<QString> reused;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > 1)
            reused.insert(it.key());
    }
    return reused;
}

QList<VaultItem> analysedLogins(const QList<VaultItem> &items)
{
    QList<VaultItem> logins;
    for (const VaultItem &item : items) {
        // Empty passwords are left out here; two of them would otherwise count as one reused
        // password.
        if (item.type == CipherType::Login && item.login && item.login->password && !item.login->password->isEmpty())
            logins.append(item);
    }
    return logins;
}

QStringList distinctPasswords(const QList<VaultItem> &logins)
{
    // The list keeps the order of first appearance, which the set does not; the set only makes the
    // duplicate test fast.
    QStringList result;
    QSet<QString> seen;
    for (const VaultItem &login : logins) {
        const QString &password = passwordOf(login);
        if (!seen.contains(password)) {
            seen.insert(password);
            result.append(password);
        }
    }
    return result;
}

VaultHealthReport buildHealthReport(const QList<VaultItem> &logins, const QDateTime &now,
                                    const std::optional<BreachFindings> &findings)
{
    VaultHealthReport report;
    if (logins.isEmpty())
        return report;
    const QSet<QString> reused = findReusedPasswords(logins);
    report.items.reserve(logins.size());
    for (const VaultItem &login : logins) {
        const QString &password = passwordOf(login);
        PasswordHealthItem entry;
        entry.item = login;
        entry.isWeak = isWeakPassword(password);
        entry.isReused = reused.contains(password);
        // A password without an entry, such as one whose look-up failed, reads as not compromised.
        entry.isCompromised = findings && findings->compromised.value(password, false);
        // A login without an expiry date does not expire, and one that expires exactly at `now` is
        // not expired yet.
        entry.isExpired = login.login->passwordExpiresAt && *login.login->passwordExpiresAt < now;
        report.items.append(std::move(entry));
    }
    report.totalLogins = int(logins.size());
    report.failedLookups = findings ? findings->failedLookups : 0;
    // One failed look-up is enough to leave the report unchecked, though entries already found
    // compromised keep their flag.
    report.compromisedChecked = findings && findings->failedLookups == 0;
    return report;
}
