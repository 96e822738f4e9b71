#pragma once

#include <QJsonObject>

// The item as the offline copy keeps it after a save: what the copy held before, the record that
// was sent over it, and the server's answer, when there is one, over that. The top-level keys
// come out in camelCase only, whichever spelling the copy used, so that no stale PascalCase value
// is read before the new one.
QJsonObject savedCipherCopy(const QJsonObject &before, const QJsonObject &record, const QJsonObject &answer);
