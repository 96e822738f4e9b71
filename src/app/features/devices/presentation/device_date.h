#pragma once

#include <QDateTime>
#include <QString>

// An instant in local time as "2024-03-07 09:05": the full year, the rest padded to two digits.
QString formatDeviceDate(const QDateTime &instant);
