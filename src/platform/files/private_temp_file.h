#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The name a file from elsewhere (an attachment's own name) may take in the private temporary
// directory: what follows its last "/", without NUL characters. None for a name that would
// leave nothing usable: "", "." and "..".
std::optional<QString> privateTempBaseName(const QString &fileName);

// Writes `bytes` to a new file directly inside the private temporary directory and gives its
// path. The file is created exclusively (an existing file or a link planted under the name is
// never opened), readable and writable by this user only, never executable. When the name is
// taken, " (2)", " (3)", … goes before the extension. `baseName` must come from
// privateTempBaseName. Throws PlatformError "temp_file_unavailable" with the system's words.
QString writePrivateTempFile(const QString &baseName, const QByteArray &bytes);
