/*
 * Looks up the local host name, with a fallback when it is blank.
 */
#include "features/auth/data/current_device_display_name.h"

#include <QHostInfo>

QString currentDeviceDisplayName()
{
    const QString name = QHostInfo::localHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Linux desktop") : name;
}
