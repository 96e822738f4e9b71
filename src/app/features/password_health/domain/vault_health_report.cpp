/*
 * Derives filtered lists, counts and a weighted score from the report's entries. The list and
 * count methods each pass a pointer to one bool member to a shared helper. Nothing is cached:
 * every call walks the items again, and score() does so once per count it uses.
 */
#include "features/password_health/domain/vault_health_report.h"

#include <algorithm>
#include <cmath>

namespace {

// Copies each matching entry together with its vault item; counting() avoids that when only the
// number is needed.
template<typename Flag>
QList<PasswordHealthItem> having(const QList<PasswordHealthItem> &items, Flag flag)
{
    QList<PasswordHealthItem> result;
    for (const PasswordHealthItem &entry : items) {
        if (entry.*flag)
            result.append(entry);
    }
    return result;
}

template<typename Flag>
int counting(const QList<PasswordHealthItem> &items, Flag flag)
{
    return int(
        std::count_if(items.cbegin(), items.cend(), [flag](const PasswordHealthItem &entry) { return entry.*flag; }));
}

} // namespace

QList<PasswordHealthItem> VaultHealthReport::weakItems() const
{
    return having(items, &PasswordHealthItem::isWeak);
}
QList<PasswordHealthItem> VaultHealthReport::reusedItems() const
{
    return having(items, &PasswordHealthItem::isReused);
}
QList<PasswordHealthItem> VaultHealthReport::expiredItems() const
{
    return having(items, &PasswordHealthItem::isExpired);
}
QList<PasswordHealthItem> VaultHealthReport::compromisedItems() const
{
    return having(items, &PasswordHealthItem::isCompromised);
}

int VaultHealthReport::weakCount() const
{
    return counting(items, &PasswordHealthItem::isWeak);
}
int VaultHealthReport::reusedCount() const
{
    return counting(items, &PasswordHealthItem::isReused);
}
int VaultHealthReport::expiredCount() const
{
    return counting(items, &PasswordHealthItem::isExpired);
}
int VaultHealthReport::compromisedCount() const
{
    return counting(items, &PasswordHealthItem::isCompromised);
}

int VaultHealthReport::score() const
{
    // Also keeps the ratio below from dividing by zero.
    if (totalLogins == 0)
        return 100;
    const auto ratio = [this](int n) { return std::clamp(double(n) / totalLogins, 0.0, 1.0); };
    // The weights 30, 25, 10 and 35 add up to 100. With 10 logins, 2 weak, 4 reused and 1 expired,
    // the score is 100 - 6 - 10 - 1 = 83; a complete check that finds 2 compromised takes off 7
    // more, giving 76.
    double value = 100 - 30 * ratio(weakCount()) - 25 * ratio(reusedCount()) - 10 * ratio(expiredCount());
    // Without a complete check breaches do not lower the score, so it cannot fall below 35.
    if (compromisedChecked)
        value -= 35 * ratio(compromisedCount());
    // std::round takes halves away from zero.
    return std::clamp(int(std::round(value)), 0, 100);
}
