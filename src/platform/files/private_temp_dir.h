#pragma once

#include <QString>

// The application's own temporary directory: $XDG_RUNTIME_DIR/olvarin, or the cache
// directory's "tmp" when there is no runtime directory; never the shared /tmp. Created on
// first use with mode 0700 and checked to be a real directory owned by this user.
// Throws PlatformError when that cannot be ensured.
QString privateTempDirPath();
