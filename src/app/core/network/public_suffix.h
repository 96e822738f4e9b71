#pragma once

#include <QString>

// Whether `domain` (lower case, ASCII) is a public suffix such as "com", "co.uk" or
// "github.io", under which unrelated parties register their names: the public suffix list of
// the system's libpsl, with its implicit rule that any single label is one. Without that list
// every domain counts as one.
bool isPublicSuffix(const QString &domain);
