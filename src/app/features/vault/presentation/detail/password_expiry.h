#pragma once

#include <QDateTime>

// How close a login's password expiry is, seen from `now`.
struct PasswordExpiry
{
    enum class Kind { Expired, Soon, Later };

    Kind kind;
    int days; // whole 24-hour periods until the expiry, cut toward zero; 0 when expired

    // Expired when the expiry lies before now; soon when fewer than 31 whole days remain.
    static PasswordExpiry at(const QDateTime &expiry, const QDateTime &now);
    // The expiry's own day/month/year in local time, each part with leading zeros.
};
