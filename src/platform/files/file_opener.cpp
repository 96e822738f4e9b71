/*
 * Passes a local path to the desktop as a file URL and returns an error text on refusal.
 */
#include "platform/files/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

QString DesktopFileOpener::openFile(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return {};
    return QStringLiteral("no application could open %1").arg(path);
}
