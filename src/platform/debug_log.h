#pragma once

#include <QString>

// The one diagnostic channel: single lines on stderr, each starting with a bracketed tag
// such as "[Crypto]". Never pass a secret.
void debugLog(const QString &line);
