#pragma once

#include <QString>

// Makes `dir` (and what leads to it) if missing and makes sure it is a real directory of this
// user's that no one else may enter or write: mode 0700, owned by this user, not a link. Gives
// an empty text when it is so, else what is wrong with it, for the log.
QString ensurePrivateDirectory(const QString &dir);
