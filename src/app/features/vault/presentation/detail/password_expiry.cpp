/*
 * Sorts an expiry by whole days left: 30 days 23 hours is Soon, 31 days Later.
 */
#include "features/vault/presentation/detail/password_expiry.h"

PasswordExpiry PasswordExpiry::at(const QDateTime &expiry, const QDateTime &now)
{
    if (expiry < now)
        return {Kind::Expired, 0};
    const int days = int(now.msecsTo(expiry) / (24LL * 3600 * 1000));
    return {days <= 30 ? Kind::Soon : Kind::Later, days};
}
