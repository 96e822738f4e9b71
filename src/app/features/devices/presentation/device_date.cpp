/*
 * Formats the local calendar and clock fields of an instant, so 23:30 UTC on 7 March reads
 * "2024-03-08 00:30" at UTC+1.
 */
#include "features/devices/presentation/device_date.h"

QString formatDeviceDate(const QDateTime &instant)
{
    const QDateTime local = instant.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}
