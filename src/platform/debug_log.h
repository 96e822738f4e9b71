#pragma once

#include <QString>

// The one diagnostic channel: single lines through Qt's logging, each starting with a bracketed
// tag such as "[Crypto]". The tag picks the logging category ("olvarin.crypto"; "olvarin" for a
// line without one), so QT_LOGGING_RULES can silence or select a subsystem. Never pass a secret.
void debugLog(const QString &line);
